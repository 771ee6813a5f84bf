#include "formats/png_deflate_stream.h"

#include "formats/png_chunk.h"
#include "formats/png_deflate_estimate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace kelvane {

namespace {

using status = t_png_write_status;

// Before the data: the IDAT's length and type, then the zlib header.
constexpr std::uint64_t header_room = png_chunk_head_bytes + 2;
// After it: a byte a stored block's new padding can add, the last partial
// byte, the Adler-32, and the IDAT's CRC.
constexpr std::uint64_t tail_room = 1 + 1 + 4 + png_chunk_crc_bytes;

// A piece compresses well when it comes to under an eighth of its size:
// screenshot-like rows, not a photo's (the next level costs most there).
constexpr std::uint64_t well_compressing_ratio = 8;
// zlib's strategies are tried when their estimate is within 1/64 of the
// best so far: zlib's block headers and its choice of a fixed code or
// stored block are only estimated.
constexpr std::uint64_t estimate_slack = 64;
// zlib takes its input and output lengths as 32 bits.
constexpr std::uint64_t most_zlib_bytes = 0x40000000;

// The zlib header: deflate with a 32 KB window, the level hint as zlib
// gives it for the level, and the check bits.
void make_header(int zlib_level, std::uint8_t* header)
{
    const unsigned hint = zlib_level < 2 ? 0 : zlib_level < 6 ? 1 : zlib_level == 6 ? 2 : 3;
    unsigned value = 0x7800u | hint << 6;
    value += 31 - value % 31;
    header[0] = static_cast<std::uint8_t>(value >> 8);
    header[1] = static_cast<std::uint8_t>(value);
}

}  // namespace

t_png_deflate_stream::~t_png_deflate_stream()
{
    if (walk_open_)
        inflateEnd(&walk_);
    if (zlib_open_)
        deflateEnd(&zlib_);
}

status t_png_deflate_stream::start(t_png_deflate_levels levels, int zlib_level, std::uint64_t most_piece_bytes)
{
    compressor_.reset(libdeflate_alloc_compressor(levels.first));
    if (!compressor_)
        return status::deflate_failed;
    if (levels.well_compressing != levels.first) {
        well_compressing_.reset(libdeflate_alloc_compressor(levels.well_compressing));
        if (!well_compressing_)
            return status::deflate_failed;
    }
    zlib_level_ = zlib_level;
    zlib_strategies_ = levels.zlib_strategies && zlib_level > 0;
    const std::uint64_t bound = libdeflate_deflate_compress_bound(compressor_.get(), most_piece_bytes);
    // From the heap, whose bounds the sanitizer checks: the chunk is framed
    // in place around the data.
    buffer_bytes_ = header_room + bound + tail_room;
    buffer_.reset(new (std::nothrow) std::uint8_t[buffer_bytes_]);
    if (!buffer_)
        return status::no_memory;
    make_header(zlib_level, header_);
    return status::ok;
}

template <typename Compress>
void t_png_deflate_stream::keep_if_smaller(std::uint64_t& best, Compress compress)
{
    if (!candidate_) {
        candidate_.reset(new (std::nothrow) std::uint8_t[buffer_bytes_]);
        if (!candidate_)
            return;  // the way tried first stands
    }
    const std::uint64_t size = compress(candidate_.get() + header_room, best - 1);
    if (size != 0 && size < best) {
        std::swap(buffer_, candidate_);
        best = size;
    }
}

// zlib's raw deflate of the piece with the strategy; 0 when it does not fit
// in the room.
std::uint64_t t_png_deflate_stream::zlib_compress(int strategy, const std::uint8_t* piece, std::uint64_t length,
                                                  std::uint8_t* out, std::uint64_t room)
{
    if (!zlib_open_) {
        if (deflateInit2(&zlib_, zlib_level_, Z_DEFLATED, -15, 8, strategy) != Z_OK)
            return 0;
        zlib_open_ = true;
    } else if (deflateReset(&zlib_) != Z_OK || deflateParams(&zlib_, zlib_level_, strategy) != Z_OK) {
        return 0;
    }
    zlib_.next_in = const_cast<std::uint8_t*>(piece);
    zlib_.avail_in = static_cast<uInt>(length);
    zlib_.next_out = out;
    zlib_.avail_out = static_cast<uInt>(std::min(room, most_zlib_bytes));
    return deflate(&zlib_, Z_FINISH) == Z_STREAM_END ? zlib_.total_out : 0;
}

// The piece's deflate stream in buffer_, the smallest of the ways tried; 0
// when libdeflate failed.
std::uint64_t t_png_deflate_stream::compress_smallest(const std::uint8_t* piece, std::uint64_t length)
{
    const std::uint64_t room = buffer_bytes_ - header_room - tail_room;
    libdeflate_compressor* first = compressed_well_ && well_compressing_ ? well_compressing_.get() : compressor_.get();
    std::uint64_t best = libdeflate_deflate_compress(first, piece, length, buffer_.get() + header_room, room);
    if (best == 0)
        return 0;
    const auto compresses_well = [&] { return best * well_compressing_ratio < length; };
    if (well_compressing_ && first != well_compressing_.get() && compresses_well()) {
        keep_if_smaller(best, [&](std::uint8_t* out, std::uint64_t out_room) {
            return libdeflate_deflate_compress(well_compressing_.get(), piece, length, out, out_room);
        });
    }
    compressed_well_ = compresses_well();
    if (!zlib_strategies_ || length > most_zlib_bytes)
        return best;
    const t_deflate_estimates estimates = png_estimate_cheap_strategies(piece, length);
    const struct {
        int strategy;
        std::uint64_t estimate;
    } strategies[] = {{Z_HUFFMAN_ONLY, estimates.huffman_only_bytes}, {Z_RLE, estimates.runs_bytes}};
    for (const auto& way : strategies) {
        if (way.estimate < best + best / estimate_slack) {
            keep_if_smaller(best, [&](std::uint8_t* out, std::uint64_t out_room) {
                return zlib_compress(way.strategy, piece, length, out, out_room);
            });
        }
    }
    return best;
}

// Walks the piece's deflate stream block by block: zlib's inflate with
// Z_BLOCK stops after each block's end-of-block code and tells how many bits
// of the last byte it took are left, and whether that block was the final
// one. The final block starts where the block before it ended. The
// inflated bytes go to scratch, the piece's own room (the piece is dead by
// then), so inflate stops only at block ends.
bool t_png_deflate_stream::locate_final_block(const std::uint8_t* data, std::uint64_t length, std::uint8_t* scratch,
                                              std::uint64_t scratch_bytes, t_bit_span& span)
{
    if (!walk_open_) {
        if (inflateInit2(&walk_, -15) != Z_OK)
            return false;
        walk_open_ = true;
    } else if (inflateReset(&walk_) != Z_OK) {
        return false;
    }
    span.final_block = 0;
    span.has_stored = false;
    const auto note_block_start = [&](std::uint64_t bit) {
        // The block type: the two bits after the final-block bit, 00 stored.
        const auto bit_at = [&](std::uint64_t b) { return b / 8 < length && (data[b / 8] >> b % 8 & 1) != 0; };
        if (!span.has_stored && !bit_at(bit + 1) && !bit_at(bit + 2)) {
            span.has_stored = true;
            span.first_stored = bit;
        }
    };
    note_block_start(0);
    std::uint64_t consumed = 0;
    while (true) {
        std::uint64_t left = length - consumed;
        walk_.next_in = const_cast<std::uint8_t*>(data + consumed);
        walk_.avail_in = static_cast<uInt>(left < 0x40000000u ? left : 0x40000000u);
        const uInt given = walk_.avail_in;
        walk_.next_out = scratch;
        walk_.avail_out = static_cast<uInt>(std::min<std::uint64_t>(scratch_bytes, 0x40000000u));
        const int result = inflate(&walk_, Z_BLOCK);
        consumed += given - walk_.avail_in;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        if ((walk_.data_type & 128) != 0) {
            const std::uint64_t bit = consumed * 8 - static_cast<unsigned>(walk_.data_type & 7);
            if ((walk_.data_type & 64) != 0) {
                span.end = bit;
                return true;
            }
            span.final_block = bit;
            note_block_start(bit);
        } else if (result == Z_BUF_ERROR && consumed == length) {
            return false;  // cut short: libdeflate's own output never is
        }
    }
}

namespace {

// Shifts the bits of data[0, bytes) up by `shift` (1..7), carry first in;
// returns the bits shifted out of the last byte.
std::uint8_t shift_bits(std::uint8_t* data, std::uint64_t bytes, unsigned shift, std::uint8_t carry)
{
    for (std::uint64_t i = 0; i < bytes; ++i) {
        const std::uint8_t byte = data[i];
        data[i] = static_cast<std::uint8_t>(carry | byte << shift);
        carry = static_cast<std::uint8_t>(byte >> (8 - shift));
    }
    return carry;
}

// Keeps the low `bits` bits of the byte; all of them when bits is 0.
void keep_low_bits(std::uint8_t& byte, unsigned bits)
{
    if (bits != 0)
        byte = static_cast<std::uint8_t>(byte & ((1u << bits) - 1));
}

}  // namespace

// Puts the piece's bits after the ones still pending, in place: Huffman
// blocks keep their bits whatever bit they start on; a stored block's data
// starts on a byte, so its header is followed by new padding and everything
// from its length field on is kept byte for byte. Returns the number of
// whole bytes now ready at data; the rest becomes the pending bits.
std::uint64_t t_png_deflate_stream::join(std::uint8_t* data, const t_bit_span& span)
{
    const std::uint64_t used_bytes = (span.end + 7) / 8;
    if (span.end % 8 != 0)
        keep_low_bits(data[span.end / 8], static_cast<unsigned>(span.end % 8));  // the padding after the end
    const unsigned shift = pending_bits_;
    std::uint64_t total_bits = span.end + shift;
    std::uint8_t carry = pending_byte_;
    if (shift != 0 && span.has_stored) {
        const std::uint64_t header_end = span.first_stored + 3;
        const std::uint64_t length_at = (header_end + 7) / 8;  // the stored length field's byte
        const std::uint64_t new_length_at = (header_end + shift + 7) / 8;
        keep_low_bits(data[length_at - 1], static_cast<unsigned>(header_end % 8));  // the old padding
        if (new_length_at > length_at)
            std::memmove(data + length_at + 1, data + length_at, used_bytes - length_at);
        carry = shift_bits(data, length_at, shift, carry);
        if (new_length_at > length_at)
            data[length_at] = carry;
        total_bits = new_length_at * 8 + (span.end - length_at * 8);
    } else if (shift != 0) {
        carry = shift_bits(data, used_bytes, shift, carry);
        data[used_bytes] = carry;
    }
    const std::uint64_t ready = total_bits / 8;
    pending_bits_ = static_cast<unsigned>(total_bits % 8);
    pending_byte_ = pending_bits_ == 0 ? 0 : data[ready];
    return ready;
}

status t_png_deflate_stream::add(std::uint8_t* piece, std::uint64_t length, bool last)
{
    const std::uint64_t compressed = compress_smallest(piece, length);
    if (compressed == 0)
        return status::deflate_failed;
    std::uint8_t* data = buffer_.get() + header_room;
    adler_ = static_cast<std::uint32_t>(libdeflate_adler32(adler_, piece, length));
    std::uint64_t ready = compressed;
    if (last && pending_bits_ == 0) {
        // The stream as libdeflate ended it: its padding closes the last byte.
    } else {
        t_bit_span span{};
        if (!locate_final_block(data, compressed, piece, length, span))
            return status::deflate_failed;
        if (!last)
            data[span.final_block / 8] =
                static_cast<std::uint8_t>(data[span.final_block / 8] & ~(1u << span.final_block % 8));
        ready = join(data, span);
        if (last && pending_bits_ != 0)
            data[ready++] = pending_byte_;
    }
    if (last) {
        png_put_u32(data + ready, adler_);
        ready += 4;
    }
    idat_ = data;
    idat_length_ = ready;
    if (first_) {
        idat_ -= 2;
        idat_[0] = header_[0];
        idat_[1] = header_[1];
        idat_length_ += 2;
        first_ = false;
    }
    return status::ok;
}

}  // namespace kelvane
