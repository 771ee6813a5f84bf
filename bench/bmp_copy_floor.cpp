// The floor for BMP to BMP batch runs: the bytes of every input file moved
// the way the converter moves them, with no decoding: read the whole file,
// write it to a temporary file in the temporary folder, copy that into a
// fresh temporary file beside the output, rename it over the output name and
// delete the first temporary file.
#include "platform/file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool read_whole(const std::string& path, std::vector<unsigned char>& bytes)
{
    platform::File in = platform::File::open_read(path);
    auto size = in.size();
    if (!size)
        return false;
    bytes.resize(*size);
    return in.read_exact(bytes.data(), bytes.size());
}

bool write_whole(const std::string& path, const std::vector<unsigned char>& bytes)
{
    platform::File out = platform::File::create(path);
    return out.write(bytes.data(), bytes.size()) && out.close();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT_FOLDER OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path output = argv[2];
    const std::string temporary = (fs::temp_directory_path() / "kelvane-floor.tmp").string();
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(argv[1]))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());

    std::vector<unsigned char> bytes;
    for (const auto& input : inputs) {
        const fs::path target = output / input.filename();
        const std::string beside = (output / ".kelvane-floor.tmp").string();
        if (!read_whole(input.string(), bytes) || !write_whole(temporary, bytes) ||
            !read_whole(temporary, bytes) || !write_whole(beside, bytes)) {
            std::fprintf(stderr, "cannot copy %s\n", input.c_str());
            return 1;
        }
        fs::rename(beside, target);
        fs::remove(temporary);
    }
    return 0;
}
