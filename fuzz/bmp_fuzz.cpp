// Loads any bytes as a BMP file and writes back whatever loads.
#include "formats/bmp.h"
#include "fuzz/fuzz_input.h"

#include <cstddef>
#include <cstdint>

using namespace kelvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::File in = open_fuzz_input(data, size, ".bmp");
    if (!in.is_open())
        return 0;
    t_image image;
    if (bmp_load(image, in, size) == t_bmp_status::ok) {
        record_loaded_image(image);
        // Guards only the save: an image too large to write back has still been loaded and
        // recorded, and is released below.
        if (small_enough_to_write_back(image)) {
            platform::File sink = platform::File::create("/dev/null");
            // Saved at the depth it was loaded with; only the encoder's run matters, as /dev/null
            // drops the bytes.
            bmp_save(image, image.bit_count, sink);
        }
        release_image(image);
    }
    return 0;
}
