// Conversion settings and the state of the current run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// The longest name base kept, in bytes.
inline constexpr std::size_t name_base_limit = 260;

struct t_spi_name {
    std::vector<std::string> names;  // file names of the plug-ins found in the user's folder
    // The program's own plug-in folder (the shipped plug-ins), set by the
    // programs at start-up; empty for none. Not a setting: never stored.
    std::string program_folder;
    std::vector<std::string> program_names;  // file names of the plug-ins found there
};

struct t_save_image {
    std::string input_folder;
    std::string output_folder;
    std::int32_t input_format = 0;  // 1000..1004
    std::int32_t output_format = 0;  // 2000..2003
    std::uint8_t output_depth = 0;  // 1, 4, 8 or 24 while a file is processed
    std::uint8_t comment_on = 0;
    std::uint8_t sharpen_on = 0;
    std::uint8_t shrink_on = 0;
    std::uint8_t rotate_on = 0;
    std::uint8_t rotation = 0;  // 0 left 90, 1 180, 2 right 90
    std::uint8_t shrink_by_height = 0;  // 0: shrink_size is the width
    std::int32_t shrink_size = 0;
    std::uint8_t quick_shrink = 0;
    std::uint8_t png_level = 0;
    std::uint8_t png_interlace = 0;
    std::uint8_t png_gray = 0;
    std::uint8_t jpeg_quality = 0;
    std::uint8_t jpeg_progressive = 0;
    std::uint8_t jpeg_gray = 0;
    std::uint8_t jpeg_sampling = 0;  // 2 "4 : 1", 1 "1 : 1"
    std::int32_t jpeg_markers = 0;  // 5000..5002
    std::uint8_t naming_mode = 0;  // 0 from the input name, 1 numbered
    std::string name_base;
    std::uint8_t name_digits = 0;
    std::int32_t name_start = 0;
    std::uint8_t same_name_mode = 0;  // 0 don't save, 1 overwrite, 2 another name
    std::int32_t threads = 0;  // files converted at once; 0 (or below) as many as there are cores
    std::uint8_t exif_turn = 0;  // 1: turned upright by the EXIF Orientation
    std::uint8_t to_srgb = 0;  // 1: embedded colour profiles converted to sRGB
    std::uint8_t keep_exif = 0;  // 1: re-encoded JPEG and PNG output carry the EXIF, XMP and IPTC
    std::uint8_t drop_gps = 0;  // 1: the GPS location taken out of the kept EXIF and XMP
    std::uint8_t alpha_background = 0;  // 1: transparency composited onto alpha_colour
    std::uint32_t alpha_colour = 0;  // 0xRRGGBB
    std::int32_t list_count = 0;
    std::int32_t next_item = 0;
    std::int32_t ticked_count = 0;
    std::int32_t done_count = 0;
    // A sharded run converts only the ticked rows of its shard (index from 0,
    // of shard_count); the ticked rows it passed to other shards count in
    // other_shard_rows, so numbered names keep their place in the whole list.
    std::uint32_t shard_index = 0;
    std::uint32_t shard_count = 1;
    std::int32_t other_shard_rows = 0;
    std::string plugin_folder;
    t_spi_name plugin_names;
};

}  // namespace kelvane
