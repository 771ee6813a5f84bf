// Quarter turns in the image's own depth. For a W × H picture (x from the
// left, y from the top) left 90 sends (x, y) to (y, W − 1 − x) and right 90
// to (H − 1 − y, x). In memory, rows bottom first, destination row k is
// source column k read from the top of the picture down (left 90) or source
// column W − 1 − k read from the bottom up (right 90). Fill bits stay 0.
//
// All depths run in tiles: a strip of source rows (a run of destination
// pixels along a destination row) times a run of source columns
// (destination rows), so that the rows and pages touched on both sides stay
// in cache and in the address translation buffers.
#include "imaging/rotate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// The whole-byte tiles move pixels as 32- and 64-bit words, byte 0 lowest.
static_assert(std::endian::native == std::endian::little);

struct t_turn {
    const std::uint8_t* const* source_rows;  // the strip's source rows; absent ones point at zeros
    std::uint64_t source_width;              // W
    std::uint8_t* column_0_row;              // destination row that receives source column 0
    std::ptrdiff_t column_row_step;          // from one column's destination row to the next
};

std::uint8_t* destination_row(const t_turn& turn, std::uint64_t column)
{
    return turn.column_0_row + turn.column_row_step * static_cast<std::ptrdiff_t>(column);
}

// 8 × 8 bit matrix transpose: row i of the input is byte i (pixel 0 at bit
// 7); the result's byte j holds column j.
std::uint64_t transpose_bits(std::uint64_t matrix)
{
    std::uint64_t t = (matrix ^ (matrix >> 7)) & 0x00AA00AA00AA00AAull;
    matrix ^= t ^ (t << 7);
    t = (matrix ^ (matrix >> 14)) & 0x0000CCCC0000CCCCull;
    matrix ^= t ^ (t << 14);
    t = (matrix ^ (matrix >> 28)) & 0x00000000F0F0F0F0ull;
    matrix ^= t ^ (t << 28);
    return matrix;
}

// A strip of 8 × strip_bytes source rows fills strip_bytes bytes of every
// destination row, one 8 × 8 bit block at a time.
void turn_strip_1(const t_turn& turn, std::uint64_t first_byte, std::uint64_t strip_bytes, std::uint64_t first_column,
                  std::uint64_t columns)
{
    for (std::uint64_t column_byte = first_column / 8; column_byte * 8 < columns; ++column_byte) {
        const std::uint64_t block_columns = std::min<std::uint64_t>(8, columns - column_byte * 8);
        for (std::uint64_t g = 0; g < strip_bytes; ++g) {
            std::uint64_t matrix = 0;
            for (unsigned b = 0; b < 8; ++b)
                matrix = (matrix << 8) | turn.source_rows[8 * g + b][column_byte];
            matrix = transpose_bits(matrix);
            for (unsigned a = 0; a < block_columns; ++a)
                destination_row(turn, column_byte * 8 + a)[first_byte + g] =
                    static_cast<std::uint8_t>(matrix >> (56 - 8 * a));
        }
    }
}

// A strip of 2 × strip_bytes source rows; each source byte holds two
// columns, each destination byte two source rows.
void turn_strip_4(const t_turn& turn, std::uint64_t first_byte, std::uint64_t strip_bytes, std::uint64_t first_column,
                  std::uint64_t columns)
{
    for (std::uint64_t column_byte = first_column / 2; column_byte * 2 < columns; ++column_byte) {
        const bool second_column = column_byte * 2 + 1 < columns;
        std::uint8_t* even = destination_row(turn, column_byte * 2) + first_byte;
        std::uint8_t* odd = second_column ? destination_row(turn, column_byte * 2 + 1) + first_byte : nullptr;
        for (std::uint64_t g = 0; g < strip_bytes; ++g) {
            const unsigned upper = turn.source_rows[2 * g][column_byte];
            const unsigned lower = turn.source_rows[2 * g + 1][column_byte];
            even[g] = static_cast<std::uint8_t>((upper & 0xF0u) | (lower >> 4));
            if (odd)
                odd[g] = static_cast<std::uint8_t>((upper << 4) | (lower & 0x0Fu));
        }
    }
}

// Source rows per tile: the destination pixels a tile writes to each of its
// destination rows.
constexpr std::uint64_t tile_pixels = 32;

std::uint64_t load_8(const std::uint8_t* in)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, in, 8);
    return bytes;
}

std::uint32_t load_4(const std::uint8_t* in)
{
    std::uint32_t bytes;
    std::memcpy(&bytes, in, 4);
    return bytes;
}

// Swaps the `bits`-wide pieces of a that lie above those of b: one stage of
// an 8 × 8 byte transpose.
template <unsigned Bits>
void swap_pieces(std::uint64_t& a, std::uint64_t& b, std::uint64_t mask)
{
    const std::uint64_t t = ((a >> Bits) ^ b) & mask;
    b ^= t;
    a ^= t << Bits;
}

// Byte j of rows[i] becomes byte i of rows[j].
void transpose_bytes(std::uint64_t (&rows)[8])
{
    for (unsigned i = 0; i < 8; i += 2)
        swap_pieces<8>(rows[i], rows[i + 1], 0x00FF00FF00FF00FFull);
    for (unsigned i : {0u, 1u, 4u, 5u})
        swap_pieces<16>(rows[i], rows[i + 2], 0x0000FFFF0000FFFFull);
    for (unsigned i = 0; i < 4; ++i)
        swap_pieces<32>(rows[i], rows[i + 4], 0x00000000FFFFFFFFull);
}

// One tile of a whole-byte quarter turn: its source rows in destination
// pixel order, and where the destination row of each source column is.
struct t_tile {
    const std::uint8_t* rows[tile_pixels];
    std::uint64_t pixels;  // rows present, up to tile_pixels
    std::uint64_t first_pixel;
    std::uint64_t width;   // W
    bool left;
    std::uint8_t* destination;
    std::uint64_t destination_stride;

    // Destination row k is source column k (left) or W − 1 − k (right).
    std::uint8_t* row(std::uint64_t column) const
    {
        return destination + destination_stride * (left ? column : width - 1 - column);
    }
};

// 8-bit tile: blocks of 8 columns × 8 rows turned as 64-bit words, the
// columns past the last whole block byte by byte.
void turn_tile_8(const t_tile& tile, std::uint64_t first_column, std::uint64_t end_column)
{
    std::uint64_t column = first_column;
    if (tile.pixels == tile_pixels) {
        for (; column + 8 <= end_column; column += 8)
            for (std::uint64_t half = 0; half < tile_pixels; half += 8) {
                std::uint64_t block[8];
                for (unsigned i = 0; i < 8; ++i)
                    block[i] = load_8(tile.rows[half + i] + column);
                transpose_bytes(block);
                for (unsigned j = 0; j < 8; ++j)
                    std::memcpy(tile.row(column + j) + tile.first_pixel + half, &block[j], 8);
            }
    }
    for (; column < end_column; ++column) {
        std::uint8_t* out = tile.row(column) + tile.first_pixel;
        for (std::uint64_t i = 0; i < tile.pixels; ++i)
            out[i] = tile.rows[i][column];
    }
}

// Four pixels, each the low three bytes of a four-byte word, as 12 bytes.
void store_four_pixels(std::uint8_t* out, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    const std::uint64_t low = (a & 0xFFFFFFu) | std::uint64_t{b & 0xFFFFFFu} << 24 | std::uint64_t{c} << 48;
    const std::uint32_t high = ((c >> 16) & 0xFFu) | d << 8;
    std::memcpy(out, &low, 8);
    std::memcpy(out + 8, &high, 4);
}

// 24-bit tile: each pixel read as four bytes (the fourth belongs to the
// next pixel, so not in the last column) and written four at a time.
void turn_tile_24(const t_tile& tile, std::uint64_t first_column, std::uint64_t end_column)
{
    const std::uint8_t* const* rows = tile.rows;
    for (std::uint64_t column = first_column; column < end_column; ++column) {
        std::uint8_t* out = tile.row(column) + 3 * tile.first_pixel;
        const std::uint64_t offset = 3 * column;
        if (tile.pixels == tile_pixels && column + 1 < tile.width) {
            for (unsigned i = 0; i < tile_pixels; i += 4)
                store_four_pixels(out + 3 * i, load_4(rows[i] + offset), load_4(rows[i + 1] + offset),
                                  load_4(rows[i + 2] + offset), load_4(rows[i + 3] + offset));
            continue;
        }
        for (std::uint64_t i = 0; i < tile.pixels; ++i)
            std::memcpy(out + 3 * i, rows[i] + offset, 3);
    }
}

// Whole-byte pixels in tiles of tile_pixels source rows × a run of source
// columns: the tile's source and destination bytes stay in the first-level
// cache, consecutive tiles continue the same destination rows, the source
// is read upwards in memory along its rows, and the next tile's source
// bytes are fetched while this one is turned.
void turn_whole(const t_load_image& source, const t_image_block& destination, bool left)
{
    const bool wide = source.bit_count == 24;
    const std::uint64_t pixel_bytes = wide ? 3 : 1;
    const std::uint64_t tile_columns = wide ? 256 : 512;
    const auto width = static_cast<std::uint64_t>(source.width);
    const auto height = static_cast<std::uint64_t>(source.height);
    const std::uint64_t source_stride = row_stride(source.width, source.bit_count);
    t_tile tile{};
    tile.width = width;
    tile.left = left;
    tile.destination = destination.pixels;
    tile.destination_stride = row_stride(source.height, source.bit_count);
    // Destination pixel x is memory row H − 1 − x (left) or x (right).
    auto source_row = [&](std::uint64_t x) { return source.pixels + source_stride * (left ? height - 1 - x : x); };

    for (std::uint64_t first_column = 0; first_column < width; first_column += tile_columns) {
        const std::uint64_t end_column = std::min(width, first_column + tile_columns);
        const std::uint64_t span = pixel_bytes * (end_column - first_column);
        for (std::uint64_t first_pixel = 0; first_pixel < height; first_pixel += tile_pixels) {
            tile.first_pixel = first_pixel;
            tile.pixels = std::min(tile_pixels, height - first_pixel);
            for (std::uint64_t i = 0; i < tile.pixels; ++i)
                tile.rows[i] = source_row(first_pixel + i);
            for (std::uint64_t x = first_pixel + tile_pixels; x < std::min(height, first_pixel + 2 * tile_pixels); ++x)
                for (std::uint64_t byte = 0; byte < span; byte += 64)
                    __builtin_prefetch(source_row(x) + pixel_bytes * first_column + byte);
            if (wide)
                turn_tile_24(tile, first_column, end_column);
            else
                turn_tile_8(tile, first_column, end_column);
        }
    }
}

void turn_quarter(const t_load_image& source, const t_image_block& destination, bool left)
{
    if (source.bit_count == 8 || source.bit_count == 24)
        return turn_whole(source, destination, left);
    // Destination pixels per strip: a strip's writes to one destination row
    // span about a cache line, its reads as many source rows.
    std::uint64_t strip_pixels = 0;
    switch (source.bit_count) {
    case 1: strip_pixels = 64; break;
    case 4: strip_pixels = 128; break;
    default: return;
    }
    // Source columns per tile, a multiple of 8 so that tiles split no byte.
    constexpr std::uint64_t tile_columns = 64;
    const std::uint64_t source_stride = row_stride(source.width, source.bit_count);
    const std::uint64_t destination_stride = row_stride(source.height, source.bit_count);
    const auto width = static_cast<std::uint64_t>(source.width);
    const auto height = static_cast<std::uint64_t>(source.height);
    const std::vector<std::uint8_t> zero_row(source_stride, 0);
    std::vector<const std::uint8_t*> rows(strip_pixels);

    t_turn turn{rows.data(), width, nullptr, 0};
    if (left) {
        turn.column_0_row = destination.pixels;
        turn.column_row_step = static_cast<std::ptrdiff_t>(destination_stride);
    } else {
        turn.column_0_row = destination.pixels + destination_stride * (width - 1);
        turn.column_row_step = -static_cast<std::ptrdiff_t>(destination_stride);
    }

    for (std::uint64_t first = 0; first < height; first += strip_pixels) {
        const std::uint64_t count = std::min(strip_pixels, height - first);
        // Destination pixel x of a row is source row H − 1 − x in memory
        // (left 90) or source row x (right 90).
        for (std::uint64_t i = 0; i < strip_pixels; ++i) {
            const std::uint64_t x = first + i;
            const std::uint64_t memory_row = left ? height - 1 - x : x;
            rows[i] = i < count ? source.pixels + source_stride * memory_row : zero_row.data();
        }
        for (std::uint64_t column = 0; column < width; column += tile_columns) {
            const std::uint64_t end = std::min(width, column + tile_columns);
            switch (source.bit_count) {
            case 1: turn_strip_1(turn, first / 8, (count + 7) / 8, column, end); break;
            case 4: turn_strip_4(turn, first / 2, (count + 1) / 2, column, end); break;
            }
        }
    }
}

}  // namespace

void rotate_pixels_left90(const t_load_image& source, const t_image_block& destination)
{
    turn_quarter(source, destination, true);
}

void rotate_pixels_right90(const t_load_image& source, const t_image_block& destination)
{
    turn_quarter(source, destination, false);
}
