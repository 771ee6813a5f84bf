// The floor for BMP to BMP batch runs: the bytes of every input file moved
// the way the converter moves them, with no decoding: read the whole file
// into one reused buffer, write it into an unnamed file in the output folder
// and give that its name, synced as every output is.
#include "platform/file.h"
#include "platform/output_file.h"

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
    const std::string output = argv[2];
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
        platform::OutputFile out = platform::OutputFile::create(output);
        bool copied = size && in.read_exact(bytes.data(), bytes.size()) &&
                      out.file().write(bytes.data(), bytes.size()) &&
                      out.place_new(input.filename().string()) == platform::place_status::placed;
        if (!copied) {
            std::fprintf(stderr, "cannot copy %s\n", input.c_str());
            return 1;
        }
    }
    return 0;
}
