// The floor for BMP to BMP batch runs: the bytes of every input file moved
// the way the converter moves them, with no decoding: read the whole file
// into one reused buffer, write it to a temporary file in the temporary
// folder, install a copy of that over the output name and delete it.
#include "platform/file.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace kelvane;

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT_FOLDER OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path output = argv[2];
    const std::string temporary = platform::temp_folder() + "kelvane-floor.tmp";
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(argv[1]))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());

    std::vector<unsigned char> bytes;
    for (const auto& input : inputs) {
        platform::File in = platform::File::open_read(input.string());
        auto size = in.size();
        if (size)
            bytes.resize(*size);
        platform::File temp = platform::File::create(temporary);
        bool copied = size && in.read_exact(bytes.data(), bytes.size()) && temp.write(bytes.data(), bytes.size()) &&
                      temp.close() && platform::install_copy(temporary, (output / input.filename()).string());
        platform::delete_file(temporary);
        if (!copied) {
            std::fprintf(stderr, "cannot copy %s\n", input.c_str());
            return 1;
        }
    }
    return 0;
}
