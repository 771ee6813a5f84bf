// Writes COUNT photo-like 2000 x 1500 RGB PNG files (each with its own
// noise) into a folder, made by libpng at level 6 as files from elsewhere
// would be: the input of bench/png_batch.sh.
#include "bench/png_bench_images.h"
#include "bench/png_libpng_reference.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kelvane;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
        return 2;
    }
    int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo%03d.png", i);
        if (!libpng_encode(argv[1] + std::string(name), photo_rows(static_cast<std::uint32_t>(i + 1)), bench_width,
                           bench_height, false, {}, 6)) {
            std::fprintf(stderr, "cannot write %s%s\n", argv[1], name);
            return 1;
        }
    }
    return 0;
}
