// AVIF output through libavif and its AV1 encoder: lossy or lossless, with
// alpha (kept without loss) when the image carries it, the kept ICC
// profile, EXIF and XMP.
#pragma once

#include "formats/encode_status.h"
#include "formats/kept_metadata.h"
#include "platform/file.h"
#include "records/image.h"

#include <cstdint>
#include <span>

namespace kelvane {

enum class t_avif_sampling : std::uint8_t { yuv444, yuv422, yuv420 };

// The defaults are avifenc's: colour quantizers 24 to 26, speed 6, 4:4:4.
struct t_avif_options {
    // 0..100: the colour quantizers are the two either side of
    // (100 − quality) × 63 / 100, rounded.
    int quality = 60;
    bool lossless = false;  // RGB coded as it is (identity matrix, 4:4:4), quantizers 0
    int speed = 6;  // 0 slowest .. 10 fastest
    t_avif_sampling sampling = t_avif_sampling::yuv444;
};

t_encode_status avif_write(const t_avif_options& options, const t_image& image, const t_kept_metadata& metadata,
                           platform::File& output);

}  // namespace kelvane
