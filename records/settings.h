// The stored conversion settings: what the settings file holds and the
// window's pages show. A run reads them; its own state lives elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvane {

// The longest name base kept, in bytes.
inline constexpr std::size_t name_base_limit = 260;
// The longest comment written into PNG and JPEG output, in bytes. The
// comment is entered for a session and never stored.
inline constexpr std::size_t comment_limit = 31999;
// The largest size a shrink goes to (Size, BoxHeight), in pixels: the
// window's size box holds four digits.
inline constexpr std::int32_t largest_shrink_size = 9999;

// The enumerators carry the numbers the settings file stores (IFmt, OFmt,
// TurnPos, JMarker, SetName, Save). A hand-edited file may hold a number
// outside them; the value then keeps it, and whatever reads it treats it as
// "none of these".
enum class t_input_format : std::int32_t { all = 0, bmp = 1, png = 2, jpeg = 3, plugin = 4 };
// webp, avif and jxl come after the formats the settings files of the first
// versions hold; jxl_from_jpeg recompresses a JPEG input without loss.
enum class t_output_format : std::int32_t {
    bmp = 0,
    png = 1,
    jpeg = 2,
    jpeg_transform = 3,
    webp = 4,
    avif = 5,
    jxl = 6,
    jxl_from_jpeg = 7
};
// Turning by a quarter or half turn.
enum class t_rotation : std::uint8_t { left90 = 0, half_turn = 1, right90 = 2 };
// Which markers a lossless JPEG rotation copies from its input.
enum class t_jpeg_markers : std::int32_t { keep_all = 0, keep_comments = 1, discard_all = 2 };
// How an output is named: after its input, by number, or by name_pattern.
enum class t_naming : std::uint8_t { from_input = 0, numbered = 1, pattern = 2 };
// What happens when the output name is taken: the file is not converted,
// the file there is replaced, "+" signs are added until a name is free, or
// the file there is replaced only when it is older than the input (and the
// input is skipped otherwise).
enum class t_same_name : std::uint8_t { dont_save = 0, overwrite = 1, another_name = 2, only_newer = 3 };
// What the shrink size means (Vertical): the new width or height, the new
// length of the longer or the shorter side, the width of a box whose height
// is box_height that the picture comes to fit in, or a percentage of both
// sides.
enum class t_size_rule : std::uint8_t {
    width = 0,
    height = 1,
    long_edge = 2,
    short_edge = 3,
    fit_box = 4,
    percent = 5
};
// How the shrink resamples (Quick): the exact area average, the quick
// whole-pixel average, or, for JPEG, WebP, HEIF and AVIF files, decoding
// (or, for HEIF and AVIF, copying) at a reduced scale first and the exact
// average the rest of the way. A stored number
// beyond these is the quick method, as any non-zero Quick used to be.
enum class t_shrink_method : std::uint8_t { exact = 0, quick = 1, on_load = 2 };

struct t_settings {
    std::string input_folder;
    std::string output_folder;
    t_input_format input_format = t_input_format::all;
    t_output_format output_format = t_output_format::bmp;
    std::uint8_t comment_on = 0;
    std::uint8_t sharpen_on = 0;
    std::uint8_t shrink_on = 0;
    std::uint8_t rotate_on = 0;
    t_rotation rotation = t_rotation::left90;
    t_size_rule size_rule = t_size_rule::width;
    std::int32_t shrink_size = 0;  // pixels, or percent by the percent rule
    std::int32_t box_height = 0;  // the fit_box rule's height; 0 or below: as high as it is wide
    t_shrink_method shrink_method = t_shrink_method::exact;
    std::uint8_t png_level = 0;
    std::uint8_t png_interlace = 0;
    std::uint8_t png_gray = 0;
    std::uint8_t png_alpha = 0;  // 1: transparency kept in PNG output (without alpha_background)
    std::uint8_t jpeg_quality = 0;
    std::uint8_t jpeg_progressive = 0;
    std::uint8_t jpeg_gray = 0;
    std::uint8_t jpeg_sampling = 0;  // 2 "4 : 1", 1 "1 : 1"
    t_jpeg_markers jpeg_markers = t_jpeg_markers::keep_all;
    std::uint8_t webp_quality = 0;
    std::uint8_t webp_lossless = 0;
    std::uint8_t webp_method = 0;  // 0 fastest .. 6 smallest
    std::uint8_t avif_quality = 0;
    std::uint8_t avif_lossless = 0;
    std::uint8_t avif_speed = 0;  // 0 slowest .. 10 fastest
    std::uint8_t avif_sampling = 0;  // 0 4:4:4, 1 4:2:2, 2 4:2:0
    std::uint8_t jxl_quality = 0;
    std::uint8_t jxl_lossless = 0;
    std::uint8_t jxl_effort = 0;  // 1 fastest .. 9 smallest
    t_naming naming_mode = t_naming::from_input;
    std::string name_base;
    std::string name_pattern;  // see run/name_pattern.h
    std::uint8_t name_digits = 0;
    std::int32_t name_start = 0;
    t_same_name same_name_mode = t_same_name::dont_save;
    std::int32_t threads = 0;  // files converted at once; 0 (or below) as many as there are cores
    std::uint8_t exif_turn = 0;  // 1: turned upright by the EXIF Orientation
    std::uint8_t to_srgb = 0;  // 1: embedded colour profiles converted to sRGB
    std::uint8_t keep_exif = 0;  // 1: re-encoded JPEG and PNG output carry the EXIF, XMP and IPTC
    std::uint8_t drop_gps = 0;  // 1: the GPS location taken out of the kept EXIF and XMP
    std::uint8_t alpha_background = 0;  // 1: transparency composited onto alpha_colour
    std::uint32_t alpha_colour = 0;  // 0xRRGGBB
    std::uint8_t raw_preview = 0;  // 1: camera raw files as their preview JPEG when it is large enough
    std::uint8_t jpeg_trim = 0;  // 1: lossless rotation cuts the edge blocks it cannot move
    std::int32_t pixels_per_byte = 0;  // see t_load_options; 0: no limit
    std::uint8_t all_frames = 0;  // 1: one output per page or frame of a file of several
    std::string plugin_folder;
};

}  // namespace kelvane
