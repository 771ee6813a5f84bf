// WebP output through libwebp: lossy or lossless, with alpha when the image
// carries it, the kept ICC profile, EXIF and XMP in their chunks.
#pragma once

#include "formats/encode_status.h"
#include "formats/kept_metadata.h"
#include "platform/file.h"
#include "records/image.h"

#include <cstdint>
#include <span>

namespace kelvane {

// The defaults are cwebp's.
struct t_webp_options {
    int quality = 75;  // 0..100: lossy quality, or the lossless effort
    bool lossless = false;  // the colours as they are, also under full transparency
    int method = 4;  // 0 fastest .. 6 smallest
};

// The largest side a WebP picture holds.
inline constexpr std::int32_t webp_max_side = 16383;

t_encode_status webp_write(const t_webp_options& options, const t_image& image, const t_kept_metadata& metadata,
                           platform::File& output);

}  // namespace kelvane
