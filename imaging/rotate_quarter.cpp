// Quarter turns in the image's own depth. For a W × H picture (x from the
// left, y from the top) left 90 sends (x, y) to (y, W − 1 − x) and right 90
// to (H − 1 − y, x). In memory, rows bottom first, destination row k is
// source column k read from the top of the picture down (left 90) or source
// column W − 1 − k read from the bottom up (right 90). Fill bits stay 0.
//
// Both run in tiles: a strip of source rows (a run of destination pixels
// along a destination row) times a run of source columns (destination rows),
// so that the rows and pages touched on both sides stay in cache and in the
// address translation buffers.
#include "imaging/rotate.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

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

template <unsigned PixelBytes>
void turn_strip_whole(const t_turn& turn, std::uint64_t first_pixel, std::uint64_t strip_pixels,
                      std::uint64_t first_column, std::uint64_t columns)
{
    for (std::uint64_t column = first_column; column < columns; ++column) {
        std::uint8_t* out = destination_row(turn, column) + PixelBytes * first_pixel;
        const std::uint64_t offset = PixelBytes * column;
        for (std::uint64_t i = 0; i < strip_pixels; ++i)
            std::memcpy(out + PixelBytes * i, turn.source_rows[i] + offset, PixelBytes);
    }
}

void turn_quarter(const t_load_image& source, const t_image_block& destination, bool left)
{
    // Destination pixels per strip: a strip's writes to one destination row
    // span about a cache line, its reads as many source rows.
    std::uint64_t strip_pixels = 0;
    switch (source.bit_count) {
    case 1: strip_pixels = 64; break;
    case 4: strip_pixels = 128; break;
    case 8: strip_pixels = 64; break;
    case 24: strip_pixels = 32; break;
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
            case 8: turn_strip_whole<1>(turn, first, count, column, end); break;
            case 24: turn_strip_whole<3>(turn, first, count, column, end); break;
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
