// What zlib's two cheap strategies would make of a piece of image data,
// estimated from its symbol counts without compressing it: Huffman codes
// alone (Z_HUFFMAN_ONLY), and Huffman codes with runs of the previous byte
// (Z_RLE). The symbols go into blocks as zlib's do, each with a Huffman code
// of its own counts; the block headers are approximated. On noise-like rows
// both beat libdeflate's match finders, which spend bits on short matches.
#pragma once

#include <cstdint>

namespace kelvane {

struct t_deflate_estimates {
    std::uint64_t huffman_only_bytes;
    std::uint64_t runs_bytes;
};

t_deflate_estimates png_estimate_cheap_strategies(const std::uint8_t* data, std::uint64_t length);

}  // namespace kelvane
