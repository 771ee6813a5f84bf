/*
 * Passes fuzz bytes to file-reading code through one temporary file per process. The first request
 * for its path creates it, later inputs go to the same path, and a static object's destructor
 * removes it at exit.
 */
#include "fuzz/fuzz_input.h"

#include <filesystem>
#include <random>

namespace kelvane {

namespace {

struct t_input_file {
    std::string path;

    explicit t_input_file(const char* extension)
    {
        std::random_device random;
        // An exclusive create fails on a name already taken, so another number is drawn.
        do
            path = (std::filesystem::temp_directory_path() / ("kelvane-fuzz-" + std::to_string(random()) + extension))
                       .string();
        while (!platform::File::create_exclusive(path).is_open());
    }
    ~t_input_file()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

}  // namespace

const std::string& fuzz_input_path(const char* extension)
{
    // Built on the first call only, so later calls get the same path whatever extension they pass.
    static const t_input_file file(extension);
    return file.path;
}

platform::File open_fuzz_input(const std::uint8_t* data, std::size_t size, const char* extension)
{
    const std::string& path = fuzz_input_path(extension);
    {
        platform::File out = platform::File::create(path);
        if (!out.write(data, size) || !out.close())
            return {};
    }
    return platform::File::open_read(path);
}

bool small_enough_to_write_back(const t_image& image)
{
    constexpr std::uint64_t limit = std::uint64_t{1} << 22;
    const std::uint64_t stride = row_stride(image.width, image.bit_count);
    // A zero stride is refused first, as its product would pass at any height. A stride of 3000
    // passes with 1398 rows (4,194,000) but not with 1399 (4,197,000).
    return stride != 0 && stride * static_cast<std::uint64_t>(image.height) <= limit;
}

}  // namespace kelvane
