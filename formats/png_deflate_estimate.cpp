#include "formats/png_deflate_estimate.h"

#include <algorithm>
#include <array>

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

// The symbols of one block of zlib's and their counts.
struct t_block_counts {
    std::uint64_t counts[symbol_count] = {};
    std::uint64_t symbols = 0;
};

// zlib ends a block after this many symbols (at its default memory level)
// and gives each its own code.
constexpr std::uint64_t block_symbols = 16383;

// A block's bits: its code's, and its header's (the counts of code lengths
// and about four bits for each symbol's length).
std::uint64_t block_bits(t_block_counts& block)
{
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

}  // namespace

t_deflate_estimates png_estimate_cheap_strategies(const std::uint8_t* data, std::uint64_t length)
{
    // Huffman codes alone: each block is the next block_symbols bytes.
    t_block_counts bytes, runs;
    std::uint64_t bytes_bits = 0, runs_bits = 0;
    for (std::uint64_t start = 0; start < length; start += block_symbols) {
        const std::uint64_t end = std::min(length, start + block_symbols);
        for (std::uint64_t i = start; i < end; ++i)
            ++bytes.counts[data[i]];
        bytes_bits += block_bits(bytes);
    }
    // With runs: a byte, then the bytes equal to it that follow: runs of 3 to 258 as
    // long as at least 3 are left, the rest as literals. Each run's
    // distance (1) is the one distance code: a bit.
    for (std::uint64_t i = 0; i < length;) {
        const std::uint8_t value = data[i];
        const std::uint8_t* next = data + i + 1;
        const std::uint64_t left = length - i - 1;
        std::uint64_t same = 0;
        while (same < left && next[same] == value)
            ++same;
        i += 1 + same;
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
