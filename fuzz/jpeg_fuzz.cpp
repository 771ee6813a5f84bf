// Loads any bytes as a JPEG file and writes back whatever loads, then turns
// the same bytes losslessly; EXIF turning, EXIF keeping and CMYK profiles
// vary with the input's size too, and so does shrinking while decoding.
#include "formats/jpeg.h"
#include "run/image_steps.h"
#include "fuzz/fuzz_input.h"

#include <cstddef>
#include <cstdint>

using namespace kelvane;

namespace {

// The settings vary with the input's size, so the corpus reaches each
// rotation, marker option and output process.
t_settings settings_for(std::size_t size)
{
    t_settings settings;
    settings.jpeg_quality = 75;
    settings.jpeg_sampling = static_cast<std::uint8_t>(1 + size % 2);
    settings.jpeg_progressive = static_cast<std::uint8_t>(size / 2 % 2);
    settings.jpeg_gray = static_cast<std::uint8_t>(size / 4 % 2);
    settings.rotate_on = 1;
    settings.rotation = static_cast<t_rotation>(size % 4);  // 3: no turn
    settings.jpeg_markers = static_cast<t_jpeg_markers>(size % 3);
    settings.exif_turn = static_cast<std::uint8_t>(size / 8 % 2);
    settings.keep_exif = static_cast<std::uint8_t>(size / 16 % 2);
    settings.to_srgb = static_cast<std::uint8_t>(size / 32 % 2);
    settings.shrink_size = static_cast<std::int32_t>(1 + size % 97);
    settings.shrink_method = static_cast<t_shrink_method>(size / 128 % 3);
    settings.size_rule = static_cast<t_size_rule>(size / 256 % 6);
    settings.box_height = static_cast<std::int32_t>(size / 1536 % 97);
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::File in = open_fuzz_input(data, size, ".jpg");
    if (!in.is_open())
        return 0;
    const t_settings settings = settings_for(size);
    t_image image;
    t_load_options options;
    options.use_profiles = settings.to_srgb != 0;
    bool shrunk = false;
    const t_jpeg_status status = size / 64 % 2 == 1
                                     ? jpeg_load_shrinking(image, in, options, shrink_on_load(settings), shrunk)
                                     : jpeg_load(image, in, options);
    if (status == t_jpeg_status::ok) {
        record_loaded_image(image);
        if (small_enough_to_write_back(image)) {
            platform::File sink = platform::File::create("/dev/null");
            jpeg_save(jpeg_options(settings), image, "fuzz", sink);
        }
        release_image(image);
    }
    platform::File sink = platform::File::create("/dev/null");
    jpeg_transform(jpeg_transform_options(settings), fuzz_input_path(".jpg"), sink);
    return 0;
}
