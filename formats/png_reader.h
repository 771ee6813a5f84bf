// The PNG decoder's per-call context and its failure codes.
#pragma once

#include "records/load_image.h"
#include "formats/png_layout.h"
#include "platform/file.h"
#include "platform/page_block.h"

#include <cstdint>

namespace kelvane {

enum class t_png_read_status : std::int32_t {
    ok = 0,
    no_memory = 1,             // a work buffer, or an empty image-data run
    bad_crc = 2,               // IHDR, PLTE or IEND (or one cut short)
    chunk_too_long = 3,        // length above 2^31 - 1
    bad_header_length = 4,     // first chunk not 13 bytes long
    no_header = 5,             // first chunk not IHDR
    zero_size = 6,
    bad_color_type = 7,        // not allowed with the bit depth
    bad_bit_depth = 8,
    bad_compression = 9,
    bad_filter_method = 10,
    bad_interlace = 11,
    bad_palette_length = 12,   // not a multiple of 3
    chunk_out_of_order = 13,   // second PLTE/IHDR/image data, PLTE after the data
    incomplete = 14,           // no image data, no PLTE for a palette image, or no IEND
    bad_image_data_chunk = 15, // CRC mismatch or cut short
    inflate_failed = 16,       // zlib error or the data ends inside a row
    bad_signature = 17,
    too_large = 18,            // the image block exceeds the memory cap
};

// How the image-data run was inflated: whole by libdeflate, or row by row
// by zlib (a stream that is damaged, ends early or runs on past the rows).
enum class t_png_inflate_route : std::uint8_t { none, whole_buffer, streaming };

struct t_png_reader;

// Stores the used bytes of one reconstructed row (after the filter byte) of
// a pass (or of the whole image) as image row y.
using t_png_store_row = void (*)(t_png_reader& reader, const std::uint8_t* data, std::uint64_t used_bytes,
                                 std::uint32_t pass_width, const t_png_pass_origin& origin, std::uint32_t row);

struct t_png_pass_size {
    std::uint64_t row_length;  // row bytes + 1, 0 for an empty pass
    std::uint32_t width, height;
};

struct t_png_reader {
    t_png_read_status status;
    std::uint32_t width, height;
    std::uint8_t bit_depth, color_type, compression_method, filter_method, interlace_method;

    std::uint8_t output_depth;
    std::uint64_t output_stride;
    std::uint32_t filter_distance;
    std::uint32_t bits_per_pixel;  // of the file's pixels
    t_png_pass_size passes[png_pass_count];
    std::uint64_t full_row_length;

    bool palette_seen, image_data_decoded, end_seen;
    std::uint32_t palette_entries;

    bool streaming_only;  // set by the caller: zlib row by row, never libdeflate
    t_png_inflate_route inflated_by;

    std::uint64_t run_length;
    platform::PageBlock run_data;
    platform::PageBlock window;  // whole rows as inflated, unfiltered in place
    std::uint64_t window_bytes;
    platform::PageBlock prior_row;

    t_png_store_row store_row;
    platform::PageBlock samples;  // interlaced images of output depth 1 or 4
    std::uint64_t samples_stride;
    t_image_block block;
};

// png_load with its context open to inspection: reader must be zero-filled.
bool png_read(t_png_reader& reader, t_load_image& image, platform::File& file);

// Chooses the store routine for the IHDR fields already checked.
t_png_store_row png_choose_store(const t_png_reader& reader);
// Inflates the image-data run into the image; sets a status on failure.
// A stream that holds exactly the rows goes through libdeflate in one call;
// any other goes through zlib's streaming inflate, which decides every
// failure and early end.
void png_decode_run(t_png_reader& reader);

}  // namespace kelvane
