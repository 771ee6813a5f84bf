#include "formats/png_deflate_estimate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace kelvane {

namespace {

// Literals 0..255, the end of block, and the length codes 257..285.
constexpr int symbol_count = 286;
constexpr int end_of_block = 256;
constexpr int shortest_run = 3;
constexpr int longest_run = 258;

struct t_length_code {
    std::uint16_t symbol;
    std::uint8_t extra_bits;
};

// Deflate's length code of every run length 3..258.
constexpr std::array<t_length_code, longest_run + 1> make_length_codes()
{
    constexpr std::uint16_t first_length[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr std::uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<t_length_code, longest_run + 1> codes{};
    for (int code = 0; code < 29; ++code) {
        const int end = code + 1 < 29 ? first_length[code + 1] : longest_run + 1;
        for (int length = first_length[code]; length < end; ++length)
            codes[length] = {static_cast<std::uint16_t>(257 + code), extra[code]};
    }
    return codes;
}

constexpr auto length_codes = make_length_codes();

// The bits of a Huffman code built from the counts: the sum of the weights
// of every node merged on the way, by the two-queue method over the sorted
// counts. A lone symbol still takes one bit each time.
std::uint64_t huffman_bits(const std::uint64_t* counts, int n)
{
    std::array<std::uint64_t, symbol_count> leaves{};
    int used = 0;
    for (int i = 0; i < n; ++i) {
        if (counts[i] != 0)
            leaves[used++] = counts[i];
    }
    if (used == 1)
        return leaves[0];
    std::sort(leaves.begin(), leaves.begin() + used);
    std::array<std::uint64_t, symbol_count> merged{};
    int leaf = 0, first_merged = 0, merged_count = 0;
    std::uint64_t bits = 0;
    const auto take_smallest = [&] {
        if (leaf < used && (first_merged == merged_count || leaves[leaf] <= merged[first_merged]))
            return leaves[leaf++];
        return merged[first_merged++];
    };
    for (int joins = 0; joins + 1 < used; ++joins) {
        const std::uint64_t weight = take_smallest() + take_smallest();
        merged[merged_count++] = weight;
        bits += weight;
    }
    return bits;
}

// The symbols of one block of zlib's and their counts. Literals taken in
// bulk are counted in four tables, one for each byte of four, so that equal
// bytes close together do not wait on the same counter; a block holds at
// most block_symbols of them, which a 32-bit count holds.
struct t_block_counts {
    std::uint64_t counts[symbol_count] = {};
    std::uint32_t literal_lanes[4][256] = {};
    std::uint64_t symbols = 0;
};

// zlib ends a block after this many symbols (at its default memory level)
// and gives each its own code.
constexpr std::uint64_t block_symbols = 16383;

// A block's bits: its code's, and its header's (the counts of code lengths
// and about four bits for each symbol's length).
std::uint64_t block_bits(t_block_counts& block)
{
    for (const auto& lane : block.literal_lanes) {
        for (int value = 0; value < 256; ++value)
            block.counts[value] += lane[value];
    }
    block.counts[end_of_block] = 1;
    std::uint64_t used = 0;
    for (std::uint64_t count : block.counts)
        used += count != 0;
    const std::uint64_t bits = huffman_bits(block.counts, symbol_count) + 3 + 14 + 19 * 3 + 4 * used;
    block = t_block_counts{};
    return bits;
}

void add_symbol(t_block_counts& block, int symbol, std::uint64_t& bits)
{
    ++block.counts[symbol];
    if (++block.symbols == block_symbols)
        bits += block_bits(block);
}

// Adds the bytes as literals, ending each block that fills on the way.
void add_literals(t_block_counts& block, const std::uint8_t* data, std::uint64_t length, std::uint64_t& bits)
{
    while (length > 0) {
        const std::uint64_t take = std::min(length, block_symbols - block.symbols);
        std::uint64_t i = 0;
        for (; i + 4 <= take; i += 4) {
            ++block.literal_lanes[0][data[i]];
            ++block.literal_lanes[1][data[i + 1]];
            ++block.literal_lanes[2][data[i + 2]];
            ++block.literal_lanes[3][data[i + 3]];
        }
        for (; i < take; ++i)
            ++block.literal_lanes[0][data[i]];
        data += take;
        length -= take;
        block.symbols += take;
        if (block.symbols == block_symbols)
            bits += block_bits(block);
    }
}

// Eight bytes, the first one lowest.
std::uint64_t load_eight(const std::uint8_t* data)
{
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

constexpr std::uint64_t low_bits = 0x0101010101010101;
constexpr std::uint64_t high_bits = 0x8080808080808080;

// Where the first four equal bytes at or after `from` start, or `length`.
// Eight places are tried at once: byte k of `differs` is 0 exactly when
// the bytes at k..k+3 are equal, and the lowest zero byte is the lowest
// byte whose high bit survives the borrow test.
std::uint64_t next_four_equal(const std::uint8_t* data, std::uint64_t from, std::uint64_t length)
{
    std::uint64_t i = from;
    for (; i + 11 <= length; i += 8) {
        const std::uint64_t w0 = load_eight(data + i), w1 = load_eight(data + i + 1);
        const std::uint64_t w2 = load_eight(data + i + 2), w3 = load_eight(data + i + 3);
        const std::uint64_t differs = (w0 ^ w1) | (w1 ^ w2) | (w2 ^ w3);
        const std::uint64_t zero_bytes = (differs - low_bits) & ~differs & high_bits;
        if (zero_bytes != 0)
            return i + static_cast<std::uint64_t>(std::countr_zero(zero_bytes)) / 8;
    }
    for (; i + 4 <= length; ++i) {
        if (data[i] == data[i + 1] && data[i] == data[i + 2] && data[i] == data[i + 3])
            return i;
    }
    return length;
}

// How many bytes from `data` on, at most `most`, equal `value`.
std::uint64_t count_equal(const std::uint8_t* data, std::uint64_t most, std::uint8_t value)
{
    const std::uint64_t pattern = value * low_bits;
    std::uint64_t same = 0;
    while (same + 8 <= most && load_eight(data + same) == pattern)
        same += 8;
    while (same < most && data[same] == value)
        ++same;
    return same;
}

}  // namespace

t_deflate_estimates png_estimate_cheap_strategies(const std::uint8_t* data, std::uint64_t length)
{
    // Huffman codes alone: each block is the next block_symbols bytes.
    t_block_counts bytes, runs;
    std::uint64_t bytes_bits = 0, runs_bits = 0;
    add_literals(bytes, data, length, bytes_bits);
    if (bytes.symbols != 0)
        bytes_bits += block_bits(bytes);
    // With runs: a byte, then the bytes equal to it that follow: runs of 3 to
    // 258 as long as at least 3 are left, the rest as literals. Each run's
    // distance (1) is the one distance code: a bit. Fewer than four equal
    // bytes are all literals, so the bytes up to the next four equal ones
    // are counted in bulk.
    for (std::uint64_t i = 0; i < length;) {
        const std::uint64_t run = next_four_equal(data, i, length);
        add_literals(runs, data + i, run - i, runs_bits);
        if (run == length)
            break;
        const std::uint8_t value = data[run];
        std::uint64_t same = count_equal(data + run + 1, length - run - 1, value);
        i = run + 1 + same;
        add_symbol(runs, value, runs_bits);
        for (; same >= shortest_run; same -= std::min<std::uint64_t>(same, longest_run)) {
            const t_length_code& code = length_codes[std::min<std::uint64_t>(same, longest_run)];
            add_symbol(runs, code.symbol, runs_bits);
            runs_bits += code.extra_bits + 1;
        }
        for (; same > 0; --same)
            add_symbol(runs, value, runs_bits);
    }
    runs_bits += block_bits(runs);
    return {(bytes_bits + 7) / 8, (runs_bits + 7) / 8};
}

}  // namespace kelvane
