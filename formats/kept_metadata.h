// What an output carries of its input's metadata. With keep_exif: the EXIF
// (Orientation 1 when the picture was turned upright by it, the output's
// dimensions, no thumbnail), the XMP packet and the IPTC records, the GPS
// location taken out of the EXIF and the XMP with drop_gps. With
// keep_profile: the ICC profile the pixels are in, for colour output. What
// is damaged is left out.
#pragma once

#include "records/image.h"

#include <cstdint>
#include <vector>

namespace kelvane {

struct t_kept_metadata {
    std::vector<std::uint8_t> exif;  // the TIFF structure
    std::vector<std::uint8_t> xmp;
    std::vector<std::uint8_t> iptc;
    std::vector<std::uint8_t> icc;
};

struct t_metadata_options {
    bool keep_exif = false;  // EXIF, XMP and IPTC
    bool drop_gps = false;
    bool turned_upright = false;  // the picture was turned by its EXIF orientation
    bool keep_profile = true;  // the colours were left in their profile
};

// gray: the output is grayscale, which an RGB profile does not describe.
t_kept_metadata kept_metadata(const t_metadata_options& options, const t_image& image, bool gray);

}  // namespace kelvane
