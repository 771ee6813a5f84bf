// Coded colour descriptions (the code points of ITU-T H.273 that HEIF's
// nclx, AVIF, JPEG XL and PNG's cICP carry) made into ICC profiles with
// LittleCMS, so that they are converted as embedded profiles are.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvane {

struct t_coded_colour {
    std::uint16_t primaries = 2;  // 2: unspecified
    std::uint16_t transfer = 2;
    std::uint16_t matrix = 2;
    bool full_range = true;
};

// A matrix-and-curves RGB profile of the description's primaries, white
// point and transfer characteristics. Unspecified primaries are BT.709's
// (sRGB's) and an unspecified transfer is sRGB's curve. Empty when the
// description comes to sRGB itself, and for code points that have no
// profile of this kind (XYZ primaries, logarithmic, PQ and HLG transfers):
// those pictures keep their samples as decoded.
std::vector<std::uint8_t> icc_from_coded_colour(const t_coded_colour& colour);

}  // namespace kelvane
