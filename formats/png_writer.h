// The PNG encoder's per-call context (its failure codes: formats/png_deflate_stream.h).
#pragma once

#include "formats/png_chunk.h"
#include "formats/png_deflate_stream.h"
#include "records/image.h"
#include "records/settings.h"
#include "formats/png.h"
#include "formats/png_layout.h"
#include "platform/file.h"
#include "platform/page_block.h"

#include <cstdint>
#include <string>

namespace kelvane {

enum class t_png_output_mode : std::uint8_t { gray, rgb, palette_1, palette_4, palette_8, gray_alpha, rgba };

struct t_png_writer {
    t_png_write_status status;
    std::uint32_t width, height;
    std::uint8_t bit_depth, color_type, compression_method, filter_method, interlace_method;
    struct {
        std::uint64_t row_length;  // row bytes + 1, 0 for an empty pass
        std::uint32_t width, height;
    } passes[png_pass_count];
    std::uint64_t full_row_length;
    std::uint32_t filter_distance;
    std::uint32_t palette_entries;

    std::uint8_t comment_on, level, interlace, gray, current_depth;
    t_png_output_mode mode;
    bool filter_per_row;  // otherwise None in every row

    std::uint32_t image_width, image_height;
    std::uint8_t image_bit_count;
    const std::uint8_t* image_palette;
    const std::uint8_t* image_pixels;
    std::uint64_t image_stride;
    // The image's alpha when the alpha option keeps it: 8-bit rows (or the blue of
    // 24-bit ones), bottom-up like the pixels; null otherwise.
    const std::uint8_t* alpha_pixels;
    std::uint64_t alpha_stride;
    std::uint32_t alpha_step;

    // The work block: one piece of the filtered image (whole rows, at most
    // piece_capacity bytes), then the prior row and the five candidates
    // (None, Sub, Up, Average, Paeth), one full row each.
    platform::PageBlock work;
    std::uint64_t filtered_size;  // all rows of all passes
    std::uint64_t piece_bytes;  // the piece size wanted; 0: png_piece_bytes
    std::uint64_t piece_capacity, piece_used;
    std::uint8_t* prior_row;
    std::uint8_t* candidates[5];
    t_png_deflate_stream deflate;
    t_png_chunks chunks;  // not yet sent

    // Pixels the rows are taken from: the bitmap itself (RGB, 1-bit
    // palette), luminance, the remapped image, one byte per pixel, or for
    // RGBA the 24-bit rows of a palette image.
    platform::PageBlock source_buffer;
    const std::uint8_t* source;
    std::uint64_t source_stride;
    bool source_unpacked;
    std::uint8_t reduced_palette[256 * 3];  // red, green, blue as PLTE holds them
    std::uint8_t palette_map[256];
};

// png_save with its context open to inspection: writer must be zero-filled.
bool png_write(t_png_writer& writer, const t_png_options& options, const t_image& image, const std::string& comment,
               platform::File& output);

// Pieces of filtered rows: large enough that the pieces' fresh starts cost
// next to nothing in size, small enough that a file in flight holds little
// (bench/png_deflate_levels).
inline constexpr std::uint64_t png_piece_bytes = 1024 * 1024;

// Builds the filtered image piece by piece into the work block, putting
// PLTE on the way in palette modes and sending each piece but the last as it
// fills; sets a status on failure.
void png_build_filtered_image(t_png_writer& writer, const t_image& image, platform::File& output);

// Palette reduction: duplicates (blue, green, red equal) fold onto their
// first appearance. Returns the reduced count.
std::uint32_t png_reduce_palette(const std::uint8_t* palette, std::uint32_t entries, std::uint8_t* reduced_rgb,
                                 std::uint8_t* map);

}  // namespace kelvane
