// Loads any bytes as a BMP file and writes back whatever loads. The reader
// takes a platform::File, so each input goes through one private file.
#include "core/bmp.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace {

// A name of our own in the temporary folder, taken once per process and
// deleted at its end.
struct t_input_file {
    std::string path;

    t_input_file()
    {
        std::random_device random;
        do
            path = (std::filesystem::temp_directory_path() / ("kelvane-bmp-fuzz-" + std::to_string(random()) + ".bmp")).string();
        while (!platform::File::create_exclusive(path).is_open());
    }
    ~t_input_file()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const std::string& input_path()
{
    static const t_input_file file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        platform::File out = platform::File::create(input_path());
        if (!out.write(data, size) || !out.close())
            return 0;
    }
    platform::File in = platform::File::open_read(input_path());
    t_load_image image;
    if (bmp_load(image, in, size)) {
        record_loaded_image(image);
        platform::File sink = platform::File::create("/dev/null");
        bmp_save(image, image.bit_count, sink);
        release_image(image);
    }
    return 0;
}
