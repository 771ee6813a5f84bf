// The writer's filtered image: each mode's pixel source (bitmap, luminance,
// remapped palette image, or one byte per pixel for interlaced 1- and 4-bit
// output), then the rows, top image row first, pass after pass when
// interlaced, each row its filter-type byte followed by its data, gathered
// into pieces that are compressed and written as they fill.
#include "formats/png_chunk.h"
#include "formats/png_filter_choice.h"
#include "formats/png_writer.h"
#include "imaging/expand.h"
#include "platform/page_block.h"
#include "records/file_stop.h"

#include <cstring>

namespace kelvane {

namespace {

using status = t_png_write_status;

// A zero-filled byte-per-pixel buffer with 8-bit bitmap rows.
platform::PageBlock allocate_byte_image(t_png_writer& w, std::uint64_t& stride)
{
    // An image whose block size cannot be given ends the same way as a failed allocation: an empty
    // buffer and no_memory, so callers only have to test the buffer.
    auto size = image_block_size(0, w.image_width, w.image_height, 8);
    stride = row_stride(w.image_width, 8);
    auto buffer = size ? platform::PageBlock::allocate(*size) : platform::PageBlock();
    if (!buffer)
        w.status = status::no_memory;
    return buffer;
}

// Luminance = (114 B + 587 G + 299 R) / 1000 of every pixel, by the image's
// own bit count.
void build_luminance(t_png_writer& w)
{
    std::uint8_t levels[256] = {};
    if (w.image_bit_count != 24) {
        // Palette entries are four bytes, blue first. The weights add up to 1000, so white gives
        // exactly 255 and no sum overflows the byte; pure red gives 299 * 255 / 1000 = 76.
        for (std::uint32_t i = 0; i < (1u << w.image_bit_count); ++i) {
            const std::uint8_t* e = w.image_palette + 4 * i;
            levels[i] = static_cast<std::uint8_t>((114 * e[0] + 587 * e[1] + 299 * e[2]) / 1000);
        }
    }
    w.source_buffer = allocate_byte_image(w, w.source_stride);
    if (!w.source_buffer)
        return;
    std::uint8_t* out = w.source_buffer.data();
    w.source = out;
    // Rows keep the bitmap's bottom-up order here; assemble_row does the flip for every mode.
    for (std::uint32_t y = 0; y < w.image_height; ++y) {
        const std::uint8_t* in = w.image_pixels + std::uint64_t{y} * w.image_stride;
        std::uint8_t* row = out + std::uint64_t{y} * w.source_stride;
        switch (w.image_bit_count) {
        case 1:
            // The leftmost pixel is the top bit: x = 9 reads byte 1, shifted right by 6.
            for (std::uint32_t x = 0; x < w.image_width; ++x)
                row[x] = levels[(in[x / 8] >> (7 - x % 8)) & 1];
            break;
        case 4:
            // Even pixels sit in the high nibble, odd ones in the low nibble.
            for (std::uint32_t x = 0; x < w.image_width; ++x)
                row[x] = levels[(in[x / 2] >> (x % 2 ? 0 : 4)) & 15];
            break;
        case 8:
            for (std::uint32_t x = 0; x < w.image_width; ++x)
                row[x] = levels[in[x]];
            break;
        default:
            // Only 24 bits can get here, because choose_mode turns down every depth but 1, 4, 8
            // and 24.
            for (std::uint32_t x = 0; x < w.image_width; ++x) {
                const std::uint8_t* p = in + 3 * std::uint64_t{x};
                row[x] = static_cast<std::uint8_t>((114 * p[0] + 587 * p[1] + 299 * p[2]) / 1000);
            }
            break;
        }
    }
}

void put_palette(t_png_writer& w) { w.chunks.put("PLTE", w.reduced_palette, 3 * std::uint64_t{w.palette_entries}); }

// 4 and 8 bits: the palette without duplicates and every pixel remapped
// (both nibbles of every byte at 4 bits, fill nibbles included).
void build_remapped(t_png_writer& w)
{
    w.palette_entries = png_reduce_palette(w.image_palette, 1u << w.image_bit_count, w.reduced_palette, w.palette_map);
    put_palette(w);
    auto size = image_block_size(0, w.image_width, w.image_height, w.image_bit_count);
    if (size)
        w.source_buffer = platform::PageBlock::allocate(*size);
    if (!w.source_buffer) {
        w.status = status::no_memory;
        return;
    }
    std::uint8_t* out = w.source_buffer.data();
    w.source = out;
    w.source_stride = w.image_stride;
    std::uint8_t byte_map[256];
    for (unsigned v = 0; v < 256; ++v) {
        byte_map[v] = w.image_bit_count == 8
                          ? w.palette_map[v]
                          : static_cast<std::uint8_t>(w.palette_map[v >> 4] << 4 | w.palette_map[v & 15]);
    }
    std::uint64_t used = w.image_bit_count == 8 ? w.image_width : (std::uint64_t{w.image_width} + 1) / 2;
    for (std::uint32_t y = 0; y < w.image_height; ++y) {
        const std::uint8_t* in = w.image_pixels + std::uint64_t{y} * w.image_stride;
        std::uint8_t* row = out + std::uint64_t{y} * w.image_stride;
        for (std::uint64_t i = 0; i < used; ++i)
            row[i] = byte_map[in[i]];
    }
}

// Interlaced 1- and 4-bit output packs its pass rows from one byte per pixel.
void unpack_source(t_png_writer& w)
{
    std::uint64_t stride = 0;
    platform::PageBlock unpacked = allocate_byte_image(w, stride);
    if (!unpacked)
        return;
    std::uint8_t* out = unpacked.data();
    for (std::uint32_t y = 0; y < w.image_height; ++y) {
        // At 4 bits w.source points into w.source_buffer, so the old buffer has to live until this
        // loop is done; it is replaced only afterwards.
        const std::uint8_t* in = w.source + std::uint64_t{y} * w.source_stride;
        std::uint8_t* row = out + std::uint64_t{y} * stride;
        for (std::uint32_t x = 0; x < w.image_width; ++x)
            row[x] = w.bit_depth == 1 ? (in[x / 8] >> (7 - x % 8)) & 1 : (in[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    }
    w.source_buffer = std::move(unpacked);
    // Tells assemble_row that its input is now one byte per pixel and has to be packed again.
    w.source_unpacked = true;
    w.source = out;
    w.source_stride = stride;
}

// RGBA from a palette image: its 24-bit rows.
void build_rows_24(t_png_writer& w, const t_image& image)
{
    if (w.image_bit_count == 24)
        return;
    auto size = image_block_size(0, w.image_width, w.image_height, 24);
    if (size)
        w.source_buffer = platform::PageBlock::allocate(*size);
    if (!w.source_buffer) {
        w.status = status::no_memory;
        return;
    }
    w.source_stride = row_stride(w.image_width, 24);
    expand_to_24(image, w.source_buffer.data(), w.source_stride);
    w.source = w.source_buffer.data();
}

void prepare_source(t_png_writer& w, const t_image& image)
{
    w.source = w.image_pixels;
    w.source_stride = w.image_stride;
    switch (w.mode) {
    case t_png_output_mode::gray:
    case t_png_output_mode::gray_alpha: build_luminance(w); break;
    case t_png_output_mode::rgba: build_rows_24(w, image); break;
    case t_png_output_mode::rgb: break;
    case t_png_output_mode::palette_1:
        // Both entries as they are, identical or not.
        w.palette_entries = 2;
        for (int i = 0; i < 2; ++i) {
            w.reduced_palette[3 * i] = w.image_palette[4 * i + 2];
            w.reduced_palette[3 * i + 1] = w.image_palette[4 * i + 1];
            w.reduced_palette[3 * i + 2] = w.image_palette[4 * i];
        }
        put_palette(w);
        break;
    case t_png_output_mode::palette_4:
    case t_png_output_mode::palette_8: build_remapped(w); break;
    }
    if (w.status == status::ok && w.interlace_method == 1 &&
        (w.mode == t_png_output_mode::palette_1 || w.mode == t_png_output_mode::palette_4))
        unpack_source(w);
}

// The raw data of image row y (pixels x = start + k × step, k < count).
void assemble_row(const t_png_writer& w, std::uint8_t* out, std::uint32_t y, std::uint32_t start, std::uint32_t step,
                  std::uint32_t count, std::uint64_t row_bytes)
{
    const std::uint8_t* in = w.source + (w.image_height - 1 - std::uint64_t{y}) * w.source_stride;
    const std::uint8_t* alpha = w.alpha_pixels + (w.image_height - 1 - std::uint64_t{y}) * w.alpha_stride;
    if (w.mode == t_png_output_mode::rgba) {
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t x = start + k * step;
            const std::uint8_t* p = in + 3 * x;
            out[4 * k] = p[2];
            out[4 * k + 1] = p[1];
            out[4 * k + 2] = p[0];
            out[4 * k + 3] = alpha[x * w.alpha_step];
        }
    } else if (w.mode == t_png_output_mode::gray_alpha) {
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t x = start + k * step;
            out[2 * k] = in[x];
            out[2 * k + 1] = alpha[x * w.alpha_step];
        }
    } else if (w.mode == t_png_output_mode::rgb) {
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint8_t* p = in + 3 * (start + k * step);
            out[3 * k] = p[2];
            out[3 * k + 1] = p[1];
            out[3 * k + 2] = p[0];
        }
    } else if (w.source_unpacked) {
        // One byte per pixel in, packed out: bits after the last pixel stay 0.
        std::memset(out, 0, row_bytes);
        std::uint32_t bits = w.bit_depth;
        std::uint32_t per_byte = 8 / bits;
        for (std::uint64_t k = 0; k < count; ++k) {
            unsigned shift = 8 - bits - static_cast<unsigned>(k % per_byte) * bits;
            out[k / per_byte] = static_cast<std::uint8_t>(out[k / per_byte] | in[start + k * step] << shift);
        }
    } else if (step == 1) {
        std::memcpy(out, in, row_bytes);
    } else {
        for (std::uint64_t k = 0; k < count; ++k)
            out[k] = in[start + k * step];
    }
}

// Compresses the rows in the piece and writes the chunks so far, but for a
// small last piece: the end of the file goes out with it. Nothing more once
// the run is asked to stop.
bool flush_piece(t_png_writer& w, platform::File& output, bool last)
{
    if (stop_requested()) {
        w.status = status::stopped;
        return false;
    }
    w.status = w.deflate.add(w.work.data(), w.piece_used, last);
    w.piece_used = 0;
    if (w.status == status::ok && !(w.chunks.put_in_place("IDAT", w.deflate.idat(), w.deflate.idat_length(), output) &&
                                    (last || w.chunks.send(output))))
        w.status = status::write_failed;
    return w.status == status::ok;
}

// Where the next row of `length` bytes goes: the piece is written first
// when the row would not fit. Null when that write failed.
std::uint8_t* next_row(t_png_writer& w, platform::File& output, std::uint64_t length)
{
    if (w.piece_used + length > w.piece_capacity && !flush_piece(w, output, false))
        return nullptr;
    std::uint8_t* row = w.work.data() + w.piece_used;
    w.piece_used += length;
    return row;
}

// Rows of one pass (or of the whole image) appended to the pieces.
bool append_rows(t_png_writer& w, platform::File& output, std::uint64_t length, std::uint32_t width,
                 std::uint32_t height, const t_png_pass_origin& origin)
{
    if (!w.filter_per_row) {
        for (std::uint32_t r = 0; r < height; ++r) {
            std::uint8_t* out = next_row(w, output, length);
            if (!out)
                return false;
            out[0] = 0;
            assemble_row(w, out + 1, origin.start_row + r * origin.row_step, origin.start_column, origin.column_step,
                         width, length - 1);
        }
        return true;
    }
    std::memset(w.prior_row, 0, 6 * w.full_row_length);
    std::uint8_t* raw = w.candidates[0];
    for (std::uint32_t r = 0; r < height; ++r) {
        raw[0] = 0;
        assemble_row(w, raw + 1, origin.start_row + r * origin.row_step, origin.start_column, origin.column_step, width,
                     length - 1);
        int filter = png_choose_filter(w.candidates, w.prior_row, length, w.filter_distance);
        std::uint8_t* out = next_row(w, output, length);
        if (!out)
            return false;
        std::memcpy(out, w.candidates[filter], length);
        std::memcpy(w.prior_row, raw, length);
    }
    return true;
}

}  // namespace

std::uint32_t png_reduce_palette(const std::uint8_t* palette, std::uint32_t entries, std::uint8_t* reduced_rgb,
                                 std::uint8_t* map)
{
    std::uint32_t count = 0;
    for (std::uint32_t j = 0; j < entries; ++j) {
        const std::uint8_t* e = palette + 4 * j;
        std::uint32_t k = 0;
        while (k < count &&
               !(reduced_rgb[3 * k] == e[2] && reduced_rgb[3 * k + 1] == e[1] && reduced_rgb[3 * k + 2] == e[0]))
            ++k;
        if (k == count) {
            reduced_rgb[3 * k] = e[2];
            reduced_rgb[3 * k + 1] = e[1];
            reduced_rgb[3 * k + 2] = e[0];
            ++count;
        }
        map[j] = static_cast<std::uint8_t>(k);
    }
    return count;
}

void png_build_filtered_image(t_png_writer& w, const t_image& image, platform::File& output)
{
    prepare_source(w, image);
    if (w.status != status::ok)
        return;
    if (w.interlace_method == 1) {
        for (int p = 0; p < png_pass_count; ++p) {
            const auto& pass = w.passes[p];
            if (pass.row_length != 0 && !append_rows(w, output, pass.row_length, pass.width, pass.height, png_adam7[p]))
                return;
        }
    } else if (!append_rows(w, output, w.full_row_length, w.image_width, w.image_height,
                            t_png_pass_origin{0, 0, 1, 1})) {
        return;
    }
    flush_piece(w, output, true);
}

}  // namespace kelvane
