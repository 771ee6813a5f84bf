// The image-data run: one zlib stream inflated whole by libdeflate, or by
// zlib into a window of rows (and the prior row); each row unfiltered in
// place and stored straight into the bitmap, or for interlaced 1- and 4-bit
// images into a byte-per-pixel scratch that is packed at the end.
#include "formats/libdeflate_owner.h"
#include "formats/png_chunk.h"
#include "formats/png_reader.h"
#include "formats/png_unfilter.h"
#include "platform/page_block.h"
#include "records/file_stop.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace kelvane {

namespace {

using status = t_png_read_status;

// The most bytes one byte of a deflate stream can stand for: a 258-byte
// match coded in two bits.
constexpr std::uint64_t max_deflate_ratio = 1032;
// Rows above this are inflated row by row: a picture in flight then never
// holds its rows twice (inflated and stored), which keeps many files at once
// within their memory, for a few percent of the decoding time.
constexpr std::uint64_t most_inflated_whole = 4 * 1024 * 1024;

// A non-interlaced image as one pass.
t_png_pass_size whole_image(const t_png_reader& r) { return {r.full_row_length, r.width, r.height}; }
constexpr t_png_pass_origin whole_origin{0, 0, 1, 1};

std::uint8_t* bitmap_row(t_png_reader& r, std::uint32_t y)
{
    return r.block.pixels + (r.height - 1 - std::uint64_t{y}) * r.output_stride;
}

std::uint32_t image_row(const t_png_pass_origin& origin, std::uint32_t row)
{
    return origin.start_row + row * origin.row_step;
}

// Non-interlaced 1-, 4- and 8-bit samples: the bytes as they are.
void store_bytes(t_png_reader& r, const std::uint8_t* data, std::uint64_t used, std::uint32_t,
                 const t_png_pass_origin& origin, std::uint32_t row)
{
    std::memcpy(bitmap_row(r, image_row(origin, row)), data, used);
}

// Non-interlaced 2-bit samples: every byte becomes two bytes of two nibbles.
void store_expanded_2bit(t_png_reader& r, const std::uint8_t* data, std::uint64_t used, std::uint32_t,
                         const t_png_pass_origin& origin, std::uint32_t row)
{
    std::uint8_t* out = bitmap_row(r, image_row(origin, row));
    for (std::uint64_t i = 0; i < used; ++i) {
        unsigned byte = data[i];
        out[2 * i] = static_cast<std::uint8_t>((byte >> 6) << 4 | ((byte >> 4) & 3));
        out[2 * i + 1] = static_cast<std::uint8_t>(((byte >> 2) & 3) << 4 | (byte & 3));
    }
}

// 8-bit output: the first byte of every u-byte pixel (gray, high byte of a
// 16-bit gray, or the gray of gray + alpha) is the palette index.
template <std::uint32_t u>
void store_index(t_png_reader& r, const std::uint8_t* data, std::uint64_t used, std::uint32_t pass_width,
                 const t_png_pass_origin& origin, std::uint32_t row)
{
    std::uint8_t* out = bitmap_row(r, image_row(origin, row)) + origin.start_column;
    auto pixels = std::min<std::uint64_t>(pass_width, used / u);
    std::uint32_t step = origin.column_step;
    if (step == 1) {
        for (std::uint64_t k = 0; k < pixels; ++k)
            out[k] = data[k * u];
    } else {
        for (std::uint64_t k = 0; k < pixels; ++k)
            out[k * step] = data[k * u];
    }
}

// 24-bit output: red, green, blue s bytes apart at the start of every u-byte
// pixel, stored blue, green, red; alpha and low bytes are left behind.
template <std::uint32_t u, std::uint32_t s>
void store_rgb(t_png_reader& r, const std::uint8_t* data, std::uint64_t used, std::uint32_t pass_width,
               const t_png_pass_origin& origin, std::uint32_t row)
{
    std::uint8_t* out = bitmap_row(r, image_row(origin, row)) + 3 * std::uint64_t{origin.start_column};
    auto pixels = std::min<std::uint64_t>(pass_width, used / u);
    std::uint64_t step = 3 * std::uint64_t{origin.column_step};
    for (std::uint64_t k = 0; k < pixels; ++k) {
        const std::uint8_t* in = data + k * u;
        std::uint8_t* at = out + k * step;
        at[0] = in[2 * s];
        at[1] = in[s];
        at[2] = in[0];
    }
}

// Interlaced 1-, 2- and 4-bit samples: one scratch byte per pixel, up to
// the pass width so that fill bits are never stored.
void store_unpacked(t_png_reader& r, const std::uint8_t* data, std::uint64_t used, std::uint32_t pass_width,
                    const t_png_pass_origin& origin, std::uint32_t row)
{
    std::uint32_t bits = r.bit_depth;
    std::uint32_t per_byte = 8 / bits;
    unsigned mask = (1u << bits) - 1;
    std::uint8_t* out = r.samples.data() + (r.height - 1 - std::uint64_t{image_row(origin, row)}) * r.samples_stride +
                        origin.start_column;
    auto pixels = std::min<std::uint64_t>(pass_width, used * per_byte);
    for (std::uint64_t k = 0; k < pixels; ++k) {
        unsigned shift = 8 - bits - static_cast<unsigned>(k % per_byte) * bits;
        out[k * origin.column_step] = static_cast<std::uint8_t>((data[k / per_byte] >> shift) & mask);
    }
}

void finish_row(t_png_reader& r, std::uint8_t* row, const std::uint8_t* prior, std::uint64_t produced,
                const t_png_pass_size& pass, const t_png_pass_origin& origin, std::uint32_t index)
{
    if (produced < 2)
        return;
    png_unfilter_row(row[0], row + 1, prior + 1, produced - 1, r.filter_distance);
    r.store_row(r, row + 1, produced - 1, pass.width, origin, index);
}

// The next slice of a run read from the file: the rest of the current
// chunk's data, as much as the slice buffer takes, after the next chunk's
// head when the current one is done (its CRC compared again: the file may
// have changed since the run was checked). False at the run's end or on a
// failure, which sets the status.
bool feed_slice(t_png_reader& r, z_stream& stream)
{
    platform::File* file = r.run_file;
    if (!file)
        return false;
    std::uint8_t bytes[8];
    while (r.run_chunk_left == 0) {
        if (r.run_in_chunk) {
            if (!file->read_exact(bytes, 4) || png_get_u32(bytes) != r.run_chunk_crc) {
                r.status = status::bad_image_data_chunk;
                return false;
            }
            r.run_next += 4;
            r.run_in_chunk = false;
        }
        if (r.run_next >= r.run_end)
            return false;
        if (!file->seek(r.run_next) || !file->read_exact(bytes, 8) || std::memcmp(bytes + 4, "IDAT", 4) != 0 ||
            png_get_u32(bytes) > r.run_end - r.run_next - 12) {
            r.status = status::bad_image_data_chunk;
            return false;
        }
        r.run_in_chunk = true;
        r.run_chunk_left = png_get_u32(bytes);
        r.run_chunk_crc = png_crc_update(png_crc_start(), bytes + 4, 4);
        r.run_next += 8 + std::uint64_t{r.run_chunk_left};
    }
    const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::uint64_t>(r.run_chunk_left, r.run_data.size()));
    if (!file->read_exact(r.run_data.data(), want)) {
        r.status = status::bad_image_data_chunk;
        return false;
    }
    r.run_chunk_crc = png_crc_update(r.run_chunk_crc, r.run_data.data(), want);
    r.run_chunk_left -= want;
    stream.next_in = r.run_data.data();
    stream.avail_in = want;
    return true;
}

// Inflates the rows of one pass (or of the whole image), as many rows at a
// time as the window holds, so that zlib's fast loop runs across row ends.
// False once the stream has ended or failed.
bool decode_pass(t_png_reader& r, z_stream& stream, const t_png_pass_size& pass, const t_png_pass_origin& origin)
{
    const std::uint64_t length = pass.row_length;
    const std::uint64_t per_window = std::max<std::uint64_t>(1, r.window_bytes / length);
    std::memset(r.prior_row.data(), 0, length);
    for (std::uint32_t row = 0; row < pass.height;) {
        if (stop_requested()) {
            r.status = status::stopped;
            return false;
        }
        std::uint64_t rows = std::min<std::uint64_t>(per_window, pass.height - row);
        stream.next_out = r.window.data();
        stream.avail_out = static_cast<uInt>(rows * length);
        int result = inflate(&stream, Z_NO_FLUSH);
        // Out of input (Z_BUF_ERROR when nothing could be done): the next slice.
        while ((result == Z_OK || result == Z_BUF_ERROR) && stream.avail_out != 0 && stream.avail_in == 0 &&
               feed_slice(r, stream))
            result = inflate(&stream, Z_NO_FLUSH);
        if (r.status != status::ok)
            return false;
        bool ended = result == Z_STREAM_END;
        if (!ended && (result != Z_OK || stream.avail_out != 0)) {
            r.status = status::inflate_failed;
            return false;
        }
        std::uint64_t produced = rows * length - stream.avail_out;
        std::uint64_t complete = produced / length;
        const std::uint8_t* prior = r.prior_row.data();
        for (std::uint64_t i = 0; i < complete; ++i) {
            std::uint8_t* current = r.window.data() + i * length;
            finish_row(r, current, prior, length, pass, origin, static_cast<std::uint32_t>(row + i));
            prior = current;
        }
        if (ended) {
            // An early end keeps what the stream held: a partial last row
            // gives its complete pixels, the rest of the image stays 0, and
            // the picture is known to lack its end.
            if (row + complete < pass.height)
                r.extras.end_missing = true;
            finish_row(r, r.window.data() + complete * length, prior, produced % length, pass, origin,
                       static_cast<std::uint32_t>(row + complete));
            return false;
        }
        std::memcpy(r.prior_row.data(), prior, length);
        row += static_cast<std::uint32_t>(rows);
    }
    return true;
}

// Packs the scratch of an interlaced 1- or 4-bit image into the bitmap.
void pack_samples(t_png_reader& r)
{
    for (std::uint32_t y = 0; y < r.height; ++y) {
        const std::uint8_t* in = r.samples.data() + std::uint64_t{y} * r.samples_stride;
        std::uint8_t* out = r.block.pixels + std::uint64_t{y} * r.output_stride;
        if (r.output_depth == 1) {
            for (std::uint32_t x = 0; x < r.width; ++x)
                out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | in[x] << (7 - x % 8));
        } else {
            for (std::uint32_t x = 0; x < r.width; ++x)
                out[x / 2] = static_cast<std::uint8_t>(out[x / 2] | in[x] << (x % 2 ? 0 : 4));
        }
    }
}

// zlib row by row: every failure and early-end rule of the decoder.
void inflate_streaming(t_png_reader& r)
{
    // A window of about 64 KiB of rows (at least one, at most the image).
    const std::uint64_t length = r.full_row_length;
    r.window_bytes =
        std::max(length, std::min<std::uint64_t>(1u << 16, length * std::min<std::uint64_t>(r.height, 1u << 16)));
    r.window = platform::PageBlock::allocate(r.window_bytes);
    if (!r.window || r.window_bytes > 0xFFFFFFFFu || r.run_length > 0xFFFFFFFFu) {
        r.status = status::no_memory;
        return;
    }
    z_stream stream{};
    stream.next_in = r.run_data.data();
    stream.avail_in = r.run_file ? 0 : static_cast<uInt>(r.run_length);
    if (inflateInit(&stream) != Z_OK) {
        r.status = status::inflate_failed;
        return;
    }
    if (r.interlace_method == 1) {
        for (int p = 0; p < png_pass_count; ++p) {
            if (r.passes[p].row_length == 0)
                continue;
            if (!decode_pass(r, stream, r.passes[p], png_adam7[p])) {
                for (int later = p + 1; later < png_pass_count; ++later)
                    if (r.passes[later].row_length != 0)
                        r.extras.end_missing = true;
                break;
            }
        }
    } else {
        decode_pass(r, stream, whole_image(r), whole_origin);
    }
    if (inflateEnd(&stream) != Z_OK && r.status == status::ok)
        r.status = status::inflate_failed;
}

// Bytes of all rows of all passes with their filter bytes, when they are
// few enough to be inflated whole and a deflate stream of run_length bytes
// could fill them (at most 1032 bytes come out of one byte); otherwise
// nothing.
std::optional<std::uint64_t> inflated_size(const t_png_reader& r)
{
    std::uint64_t total = 0;
    auto add = [&](const t_png_pass_size& pass) {
        if (pass.row_length != 0 && pass.height > most_inflated_whole / pass.row_length)
            return false;
        total += pass.row_length * pass.height;
        return total <= most_inflated_whole;
    };
    if (r.interlace_method == 1) {
        for (const t_png_pass_size& pass : r.passes) {
            if (!add(pass))
                return std::nullopt;
        }
    } else if (!add(whole_image(r))) {
        return std::nullopt;
    }
    if (total / max_deflate_ratio > r.run_length)
        return std::nullopt;
    return total;
}

// libdeflate in one call into a buffer of exactly the rows' size; then the
// rows are unfiltered in place, each one's prior row the one before it in
// the same pass. False, with nothing stored, for any stream that does not
// hold exactly those bytes and end with a matching checksum.
bool inflate_whole(t_png_reader& r)
{
    auto size = inflated_size(r);
    if (!size)
        return false;
    // From the heap rather than the page allocator: the inflate writes every
    // byte, and a block the heap has handed out before comes back without
    // faulting in fresh zeroed pages for every file of a run.
    std::unique_ptr<std::uint8_t[]> rows(new (std::nothrow) std::uint8_t[*size]);
    t_deflate_decompressor decompressor(libdeflate_alloc_decompressor());
    if (!rows || !decompressor ||
        libdeflate_zlib_decompress(decompressor.get(), r.run_data.data(), r.run_length, rows.get(), *size, nullptr) !=
            LIBDEFLATE_SUCCESS)
        return false;
    std::uint8_t* at = rows.get();
    auto unfilter_pass = [&](const t_png_pass_size& pass, const t_png_pass_origin& origin) {
        std::memset(r.prior_row.data(), 0, pass.row_length);
        const std::uint8_t* prior = r.prior_row.data();
        for (std::uint32_t row = 0; row < pass.height; ++row) {
            finish_row(r, at, prior, pass.row_length, pass, origin, row);
            prior = at;
            at += pass.row_length;
        }
    };
    if (r.interlace_method == 1) {
        for (int p = 0; p < png_pass_count; ++p) {
            if (r.passes[p].row_length != 0)
                unfilter_pass(r.passes[p], png_adam7[p]);
        }
    } else {
        unfilter_pass(whole_image(r), whole_origin);
    }
    return true;
}

}  // namespace

bool png_inflates_whole(const t_png_reader& r) { return !r.streaming_only && inflated_size(r).has_value(); }

t_png_store_row png_choose_store(const t_png_reader& r)
{
    bool interlaced = r.interlace_method == 1;
    if (r.output_depth == 24) {
        switch (r.filter_distance) {
        case 3: return store_rgb<3, 1>;
        case 4: return store_rgb<4, 1>;
        case 6: return store_rgb<6, 2>;
        default: return store_rgb<8, 2>;
        }
    }
    if (r.bit_depth < 8)
        return interlaced ? store_unpacked : r.bit_depth == 2 ? store_expanded_2bit : store_bytes;
    switch (r.filter_distance) {
    case 1: return interlaced ? store_index<1> : store_bytes;
    case 2: return store_index<2>;
    default: return store_index<4>;
    }
}

void png_decode_run(t_png_reader& r)
{
    bool unpacked = r.interlace_method == 1 && r.output_depth < 8;
    if (unpacked) {
        auto size = image_block_size(0, r.width, r.height, 8);
        r.samples_stride = row_stride(r.width, 8);
        if (size)
            r.samples = platform::PageBlock::allocate(*size);
    }
    r.prior_row = platform::PageBlock::allocate(r.full_row_length);
    if ((unpacked && !r.samples) || !r.prior_row) {
        r.status = status::no_memory;
        return;
    }
    if (!r.run_file && !r.streaming_only && inflate_whole(r)) {
        r.inflated_by = t_png_inflate_route::whole_buffer;
    } else {
        r.inflated_by = t_png_inflate_route::streaming;
        inflate_streaming(r);
    }
    if (unpacked && r.status == status::ok)
        pack_samples(r);
}

}  // namespace kelvane
