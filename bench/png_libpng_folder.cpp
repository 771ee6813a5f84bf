// The libpng reference program: converts every PNG file of a folder into
// another folder as PNG at level 6, one file after another.
#include "bench/png_libpng_reference.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT_FOLDER OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    int failed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.path().extension() != ".png")
            continue;
        std::string to = (std::filesystem::path(argv[2]) / entry.path().filename()).string();
        if (!libpng_convert(entry.path().string(), to, 6)) {
            std::fprintf(stderr, "failed: %s\n", entry.path().c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
