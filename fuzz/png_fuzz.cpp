// Loads any bytes as a PNG file and writes back whatever loads, in the
// image's own mode and as interlaced gray.
#include "formats/png.h"
#include "formats/png_reader.h"
#include "fuzz/fuzz_input.h"

#include <cstddef>
#include <cstdint>

using namespace kelvane;

namespace {

void write_back(const t_load_image& image)
{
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::File in = open_fuzz_input(data, size, ".png");
    if (!in.is_open())
        return 0;
    t_load_image image;
    if (png_load(image, in) == t_png_read_status::ok) {
        record_loaded_image(image);
        if (small_enough_to_write_back(image))
            write_back(image);
        release_image(image);
    }
    return 0;
}
