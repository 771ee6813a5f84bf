// What a reader finds beside the pixels, and what a load is asked to do
// with it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvane {

// The EXIF Orientation values: how the stored rows relate to the upright
// picture.
enum class t_orientation : std::uint8_t {
    upright = 1,
    mirrored = 2,  // left and right exchanged
    upside_down = 3,  // turned 180 degrees
    flipped = 4,  // top and bottom exchanged
    transposed = 5,  // mirrored along the top-left to bottom-right diagonal
    turned_left = 6,  // stored turned 90 degrees left: turn right to view
    transversed = 7,  // mirrored along the other diagonal
    turned_right = 8,  // stored turned 90 degrees right: turn left to view
};

struct t_image_extras {
    t_orientation orientation = t_orientation::upright;
    std::vector<std::uint8_t> exif;  // the TIFF structure, from its byte-order mark
    std::vector<std::uint8_t> xmp;  // the XMP packet, as stored
    std::vector<std::uint8_t> iptc;  // IPTC-IIM records (Photoshop's resource 0x0404)
    // A whole ICC profile: the one the pixels are in. Empty when they are
    // sRGB, also once a reader has converted them from deeper samples.
    std::vector<std::uint8_t> icc;
    // Decoded in part: the file's data end before the picture does, and
    // what is missing is filled as the decoder fills it.
    bool end_missing = false;
    // For a conversion that shrinks first: the size its shrink makes, from
    // the file's full upright size, set by a reader that shrank the picture
    // or decoded it at a reduced scale (0 × 0 when none did: the shrink then
    // goes by the picture's own size).
    std::int32_t shrink_width = 0;
    std::int32_t shrink_height = 0;
};

// For a reader that can hand over a preview stored in the file (camera raw
// files): whether it will do, and the least width and height, upright,
// that serve the output; 0 for a side the output does not bound, both 0
// for the whole picture.
struct t_preview_choice {
    bool will_do = false;
    std::int32_t least_width = 0;
    std::int32_t least_height = 0;
};

struct t_load_options {
    // Colours to be converted to sRGB (ToSRGB): CMYK and YCCK JPEG through
    // their embedded profile, otherwise by the inverted-CMYK formula; and
    // pictures of 16-bit samples converted from them while they are read.
    bool use_profiles = false;
    // Alpha and transparency keys composited onto this 0xRRGGBB colour;
    // without it they are dropped.
    std::optional<std::uint32_t> background;
    t_preview_choice preview;
    // A picture declaring more pixels than this many for each byte of its
    // file is refused before it is decoded (records/declared_pixels.h);
    // 0 for no limit.
    std::int32_t pixels_per_byte = 0;
    std::uint64_t file_bytes = 0;
    // The frame or page of a file of several that is wanted, 0 the first.
    std::uint32_t frame = 0;
    // The conversion shrinks first by the on-load method: a reader that can
    // decode at a reduced scale may, and records the shrink's size.
    bool scaled_decode = false;
    // Without a background: alpha kept beside the colours (t_image's
    // alpha) instead of dropped, by the readers that carry it.
    bool keep_alpha = false;
};

}  // namespace kelvane
