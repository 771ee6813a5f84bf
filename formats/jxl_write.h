// JPEG XL output through libjxl: lossy, lossless, with alpha when the image
// carries it, the kept ICC profile (else sRGB), the EXIF in an Exif box and
// the XMP in an "xml " box; and the lossless
// recompression of a JPEG file, from which the very same JPEG comes back.
#pragma once

#include "formats/encode_status.h"
#include "formats/kept_metadata.h"
#include "platform/file.h"
#include "records/image.h"

#include <cstdint>
#include <span>

namespace kelvane {

// The defaults are cjxl's: distance 1.0, effort 7.
struct t_jxl_options {
    int quality = 90;  // 0..100, to a distance as cjxl maps its quality (90 is 1.0)
    bool lossless = false;
    int effort = 7;  // 1 fastest .. 9 smallest
};

// cjxl's mapping: 0.1 + (100 − quality) × 0.09 from 30 up, steeper below.
float jxl_distance(int quality);

t_encode_status jxl_write(const t_jxl_options& options, const t_image& image, const t_kept_metadata& metadata,
                          platform::File& output);

// The JPEG file's coefficients and markers, kept so that a decoder gives the
// file back byte for byte. no_memory for a frame larger than the memory
// cap (checked before the library allocates); encoder_failed for what the
// library cannot recompress (a damaged file, arithmetic coding, CMYK).
t_encode_status jxl_recompress_jpeg(int effort, std::span<const std::uint8_t> jpeg, platform::File& output);

}  // namespace kelvane
