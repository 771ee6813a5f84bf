// Loads any bytes as a PNG file and writes back whatever loads, in the
// image's own mode and as interlaced gray. The reader takes a
// platform::File, so each input goes through one private file.
#include "formats/png.h"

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
            path = (std::filesystem::temp_directory_path() / ("kelvane-png-fuzz-" + std::to_string(random()) + ".png")).string();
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
    if (png_load(image, in)) {
        record_loaded_image(image);
        t_save_image settings;
        settings.png_level = 1;
        settings.comment_on = 1;
        settings.output_depth = image.bit_count;
        platform::File sink = platform::File::create("/dev/null");
        png_save(settings, image, "a\r\nb", sink);
        settings.png_gray = 1;
        settings.png_interlace = 1;
        settings.output_depth = 8;
        png_save(settings, image, "", sink);
        release_image(image);
    }
    return 0;
}
