// The PNG decoder's per-call context and its failure codes.
#pragma once

#include "imaging/coded_colour.h"
#include "imaging/colour_profile.h"
#include "records/image_extras.h"
#include "records/image.h"
#include "formats/png_layout.h"
#include "platform/file.h"
#include "platform/page_block.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kelvane {

enum class t_png_read_status : std::int32_t {
    ok = 0,
    no_memory = 1,  // a work buffer, or an empty image-data run
    bad_crc = 2,  // IHDR, PLTE or IEND (or one cut short)
    chunk_too_long = 3,  // length above 2^31 - 1
    bad_header_length = 4,  // first chunk not 13 bytes long
    no_header = 5,  // first chunk not IHDR
    zero_size = 6,
    bad_color_type = 7,  // not allowed with the bit depth
    bad_bit_depth = 8,
    bad_compression = 9,
    bad_filter_method = 10,
    bad_interlace = 11,
    bad_palette_length = 12,  // not a multiple of 3
    chunk_out_of_order = 13,  // second PLTE/IHDR/image data, PLTE after the data
    incomplete = 14,  // no image data, no PLTE for a palette image, or no IEND
    bad_image_data_chunk = 15,  // CRC mismatch or cut short
    inflate_failed = 16,  // zlib error or the data ends inside a row
    bad_signature = 17,
    too_large = 18,  // the image block exceeds the memory cap
    stopped = 19,  // the run was asked to stop (records/file_stop.h)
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
    platform::PageBlock run_data;  // the run's data, or a slice of it when it is read piece by piece
    // The run read from the file a slice at a time as zlib asks for it (a
    // picture not inflated whole): where the next chunk starts and where the
    // run ends, and of the chunk being read, its data left and CRC so far.
    platform::File* run_file;
    std::uint64_t run_next, run_end;
    bool run_in_chunk;
    std::uint32_t run_chunk_left, run_chunk_crc;
    platform::PageBlock window;  // whole rows as inflated, unfiltered in place
    std::uint64_t window_bytes;
    platform::PageBlock prior_row;

    t_png_store_row store_row;
    platform::PageBlock samples;  // interlaced images of output depth 1 or 4
    std::uint64_t samples_stride;
    t_image_block block;

    // Alpha kept beside the colours (gray + alpha and RGBA files), when asked
    // for without a background: the colour rows go through colour_store.
    bool keep_alpha;
    t_image_block alpha_block;
    t_png_store_row colour_store;

    // Compositing onto a background (blue, green, red), when asked for.
    bool composite;
    std::uint8_t background[3];
    // tRNS as read: palette alphas, or the transparent sample values.
    bool transparency_seen;
    std::uint32_t transparency_entries;
    std::uint8_t palette_alpha[256];
    std::uint16_t transparent_key[3];  // gray, or red, green, blue

    t_image_extras extras;
    // cICP, which PNG puts before iCCP.
    std::optional<t_coded_colour> coded_colour;

    // 16-bit colour converted to sRGB from its full samples: set by the
    // caller when conversions are asked for (ToSRGB). The samples are kept
    // in `deep`, blue, green, red, top row first, until the rows are done.
    bool deep_allowed;
    std::unique_ptr<t_deep_rows> deep_rows;
    platform::PageBlock deep;
};

// png_load with its context open to inspection: reader must be
// value-initialised, with composite and background set as wanted.
bool png_read(t_png_reader& reader, t_image& image, platform::File& file);

// Chooses the store routine for the IHDR fields already checked.
t_png_store_row png_choose_store(const t_png_reader& reader);

// With keep_alpha, for a gray + alpha or RGBA file: the store that writes
// the alpha samples (their high bytes at 16 bits) into alpha_block after
// colour_store has stored the colours; null for the other colour types.
t_png_store_row png_choose_alpha_store(const t_png_reader& reader);
// With keep_alpha, once the pixels are read: the alpha block from tRNS (a
// palette's alphas, or the transparent gray or 8-bit colour), unless every
// pixel is opaque by it. False when there is no memory for it.
bool png_alpha_from_transparency(t_png_reader& reader);

// Compositing, when asked for and the image has alpha or (known from a look
// ahead at the chunks) a transparency key that its pixels must be compared
// with: the output depth (24, or 8 for gray onto a gray background), and the
// store routine. Other images keep their depth and routine.
std::uint8_t png_composite_depth(const t_png_reader& reader);
t_png_store_row png_choose_composite_store(const t_png_reader& reader);
// After decoding: palette alphas blended into the palette, and a gray key of
// up to 8 bits made the background's entry.
void png_composite_palette(t_png_reader& reader);

// Reads a chunk's data (of the given length and type) and its CRC, keeping
// the first keep_bytes. False when the CRC does not match or it is cut short.
bool png_read_chunk_data(platform::File& file, std::uint32_t length, const char* type, std::uint8_t* keep,
                         std::size_t keep_bytes);

// The ancillary chunks kept beside the pixels: eXIf, iCCP (inflated), tRNS.
// A damaged one is left out, never a failure.
void png_read_exif(t_png_reader& reader, platform::File& file, std::uint32_t length);
void png_read_profile(t_png_reader& reader, platform::File& file, std::uint32_t length);
void png_read_transparency(t_png_reader& reader, platform::File& file, std::uint32_t length);
// tEXt (international false) or iTXt: the XMP packet and the IPTC records.
void png_read_text(t_png_reader& reader, platform::File& file, std::uint32_t length, bool international);
// cICP: primaries, transfer, matrix and range, when the matrix is RGB's.
void png_read_coded_colour(t_png_reader& reader, platform::File& file, std::uint32_t length);
// At the first image data: whether the colours are converted from their
// 16-bit samples (deep_allowed, 16-bit RGB or RGBA without a transparency
// key, and a profile or cICP that is not sRGB's); if so the rows are stored
// into `deep`. png_finish_deep converts them into the image block; the
// profile is then dropped, the pixels being sRGB. False when there is no
// memory for the samples.
bool png_start_deep(t_png_reader& reader);
void png_finish_deep(t_png_reader& reader);
// Inflates the image-data run into the image; sets a status on failure.
// A stream that holds exactly the rows goes through libdeflate in one call;
// any other goes through zlib's streaming inflate, which decides every
// failure and early end.
void png_decode_run(t_png_reader& reader);
// Whether the run will be tried whole (its rows few enough, the stream long
// enough to hold them); otherwise zlib reads it from the file as it goes.
bool png_inflates_whole(const t_png_reader& reader);

}  // namespace kelvane
