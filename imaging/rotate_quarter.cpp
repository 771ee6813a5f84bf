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

#include "platform/processor_share.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace kelvane {

namespace {

// The whole-byte tiles move pixels as 32- and 64-bit words, byte 0 lowest.
static_assert(std::endian::native == std::endian::little);

struct t_turn {
    const std::uint8_t* const* source_rows;  // the strip's source rows; absent ones point at zeros
    std::uint64_t source_width;  // W
    std::uint8_t* column_0_row;  // destination row that receives source column 0
    std::ptrdiff_t column_row_step;  // from one column's destination row to the next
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

// Takes the word by value, as clang allows no address of a vector lane.
void store_8(std::uint8_t* out, std::uint64_t word) { std::memcpy(out, &word, 8); }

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
    std::uint64_t width;  // W
    bool left;
    // From a source row of this tile to the same row of the next tile, and
    // from this tile's bytes of a destination row to the next tile's: 0
    // unless the next tile is whole, so that prefetches stay in the blocks.
    std::ptrdiff_t source_ahead;
    std::uint64_t destination_ahead[2];  // its first line and the one after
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

// Two 64-bit lanes, one destination row each.
typedef std::uint64_t t_row_pair __attribute__((vector_size(16)));

// Eight pixels per lane, each the low three bytes of a word (the others
// zero), as 24 bytes of each lane's destination row.
void store_eight_pixels(std::uint8_t* a, std::uint8_t* b, const t_row_pair (&p)[8])
{
    const t_row_pair w0 = p[0] | p[1] << 24 | p[2] << 48;
    const t_row_pair w1 = p[2] >> 16 | p[3] << 8 | p[4] << 32 | p[5] << 56;
    const t_row_pair w2 = p[5] >> 8 | p[6] << 16 | p[7] << 40;
    store_8(a, w0[0]);
    store_8(a + 8, w1[0]);
    store_8(a + 16, w2[0]);
    store_8(b, w0[1]);
    store_8(b + 8, w1[1]);
    store_8(b + 16, w2[1]);
}

// Tile rows group … group + 7 at source columns column and column + 1: one
// 8-byte load per pixel (reaching into column + 3), the two destination
// rows assembled side by side. Each block also prefetches a line of the
// next tile's source rows (all of them over eight blocks) and one of the
// first two lines of its bytes in these destination rows (each group its
// own), so that the fetches spread over the tile instead of queueing at
// its start, where they would stall the turn.
void turn_block_24(const t_tile& tile, std::uint64_t group, std::uint64_t column)
{
    const std::uint8_t* const* rows = tile.rows + group;
    t_row_pair p[8];
    for (unsigned i = 0; i < 8; ++i)
        p[i] = t_row_pair{load_8(rows[i] + 3 * column), load_8(rows[i] + 3 * column + 3)} & 0xFFFFFF;
    __builtin_prefetch(rows[(column / 2) % 8] + 3 * column + tile.source_ahead);
    std::uint8_t* a = tile.row(column) + 3 * (tile.first_pixel + group);
    std::uint8_t* b = tile.row(column + 1) + 3 * (tile.first_pixel + group);
    static_assert(tile_pixels == 32);
    __builtin_prefetch((group & 16 ? b : a) - 3 * group + tile.destination_ahead[(group / 8) % 2], 1);
    store_eight_pixels(a, b, p);
}

// 24-bit tile: groups of eight rows, each along the tile's columns in
// pairs; the columns whose loads would pass the row's last pixel, and the
// rows past the last whole group, pixel by pixel.
void turn_tile_24(const t_tile& tile, std::uint64_t first_column, std::uint64_t end_column)
{
    const std::uint64_t pair_end = tile.width >= 4 ? std::min(end_column, tile.width - 2) : 0;
    const std::uint64_t pairs = pair_end > first_column ? (pair_end - first_column) / 2 : 0;
    const std::uint64_t groups = tile.pixels / 8;
    for (std::uint64_t group = 0; group < 8 * groups; group += 8)
        for (std::uint64_t k = 0; k < pairs; ++k)
            turn_block_24(tile, group, first_column + 2 * k);
    for (std::uint64_t column = first_column; column < end_column; ++column) {
        std::uint8_t* out = tile.row(column) + 3 * tile.first_pixel;
        const std::uint64_t first_row = column < first_column + 2 * pairs ? 8 * groups : 0;
        for (std::uint64_t i = first_row; i < tile.pixels; ++i)
            std::memcpy(out + 3 * i, tile.rows[i] + 3 * column, 3);
    }
}

// Whole-byte pixels in tiles of tile_pixels source rows × a run of source
// columns: the tile's source and destination bytes stay in the first-level
// cache, consecutive tiles continue the same destination rows, the source
// is read upwards in memory along its rows, and the next tile's source
// bytes are fetched while this one is turned. Runs of tile columns write
// destination rows of their own, so they are turned in bands side by side.
void turn_whole(const t_image& source, const t_image_block& destination, bool left)
{
    const bool wide = source.bit_count == 24;
    const std::uint64_t pixel_bytes = wide ? 3 : 1;
    const std::uint64_t tile_columns = wide ? 256 : 512;
    const auto width = static_cast<std::uint64_t>(source.width);
    const auto height = static_cast<std::uint64_t>(source.height);
    const std::uint64_t source_stride = row_stride(source.width, source.bit_count);
    const std::uint64_t destination_stride = row_stride(source.height, source.bit_count);
    // Destination pixel x is memory row H − 1 − x (left) or x (right).
    auto source_row = [&](std::uint64_t x) { return source.pixels + source_stride * (left ? height - 1 - x : x); };
    const auto runs = static_cast<std::int64_t>((width + tile_columns - 1) / tile_columns);
    const std::int64_t smallest = platform::smallest_band(tile_columns * destination_stride);
    platform::run_in_bands(runs, smallest, [&](std::int64_t first_run, std::int64_t end_run) {
        t_tile tile{};
        tile.width = width;
        tile.left = left;
        tile.destination = destination.pixels;
        tile.destination_stride = destination_stride;
        const std::uint64_t band_end = std::min(width, static_cast<std::uint64_t>(end_run) * tile_columns);
        for (std::uint64_t first_column = static_cast<std::uint64_t>(first_run) * tile_columns; first_column < band_end;
             first_column += tile_columns) {
            const std::uint64_t end_column = std::min(width, first_column + tile_columns);
            const std::uint64_t span = pixel_bytes * (end_column - first_column);
            for (std::uint64_t first_pixel = 0; first_pixel < height; first_pixel += tile_pixels) {
                tile.first_pixel = first_pixel;
                tile.pixels = std::min(tile_pixels, height - first_pixel);
                for (std::uint64_t i = 0; i < tile.pixels; ++i)
                    tile.rows[i] = source_row(first_pixel + i);
                if (wide) {
                    const bool whole_next = first_pixel + 2 * tile_pixels <= height;
                    tile.source_ahead =
                        whole_next ? source_row(first_pixel + tile_pixels) - source_row(first_pixel) : 0;
                    tile.destination_ahead[0] = whole_next ? 3 * tile_pixels : 0;
                    tile.destination_ahead[1] = whole_next ? 3 * tile_pixels + 64 : 0;
                    turn_tile_24(tile, first_column, end_column);
                    continue;
                }
                for (std::uint64_t x = first_pixel + tile_pixels; x < std::min(height, first_pixel + 2 * tile_pixels);
                     ++x)
                    for (std::uint64_t byte = 0; byte < span; byte += 64)
                        __builtin_prefetch(source_row(x) + pixel_bytes * first_column + byte);
                turn_tile_8(tile, first_column, end_column);
            }
        }
    });
}

void turn_quarter(const t_image& source, const t_image_block& destination, bool left)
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

void rotate_pixels_left90(const t_image& source, const t_image_block& destination)
{
    turn_quarter(source, destination, true);
}

void rotate_pixels_right90(const t_image& source, const t_image_block& destination)
{
    turn_quarter(source, destination, false);
}

}  // namespace kelvane
