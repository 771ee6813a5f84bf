// The in-memory image: one zero-filled block holding a 40-byte bitmap
// information header, a palette for 1, 4 and 8 bits, and bottom-up rows
// padded to four bytes (24-bit pixels blue, green, red).
#pragma once

#include "platform/page_block.h"
#include "records/image_extras.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kelvane {

// The image a run, a drop or the preview works on. It owns its block;
// header, palette and pixels point into it.
struct t_image {
    std::uint8_t* header = nullptr;
    std::uint8_t* palette = nullptr;
    std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t bit_count = 0;
    platform::PageBlock storage;
    t_image_extras extras;  // of the file the block came from
    // The picture's transparency, for the writers that keep it: an image of
    // the same size whose 8-bit pixels (through a gray-ramp palette, or the
    // blue of 24-bit ones) are the alpha, 0 transparent, 255 opaque. Null
    // for an opaque picture.
    std::unique_ptr<t_image> alpha;
};

inline constexpr std::uint32_t bitmap_header_size = 40;

// A block being filled, before a t_image adopts it.
struct t_image_block {
    platform::PageBlock storage;
    std::uint8_t* header = nullptr;
    std::uint8_t* palette = nullptr;  // header + 40 for 1, 4 and 8 bits, else null
    std::uint8_t* pixels = nullptr;

    explicit operator bool() const { return static_cast<bool>(storage); }
};

// A block whose palette (or 0 for none) and pixels lie at these offsets.
t_image_block image_block_over(platform::PageBlock storage, std::uint64_t palette_offset, std::uint64_t pixel_offset);

// Bytes of one row: ((width × bits + 31) / 32) × 4 for bits 1, 4, 8, 24 (and
// 16, 32 for file rows); 0 for a width below 1 or another bit count.
std::uint64_t row_stride(std::int64_t width, int bit_count);

// Palette bytes that follow the header: 4 × 2^bits for 1, 4, 8 bits, else 0.
std::uint32_t palette_bytes(int bit_count);

// prefix_bytes + row_stride × height, when width and height are positive and
// the total fits the page allocator's cap; otherwise nothing. Every size
// taken from a file goes through here before an allocation.
std::optional<std::uint64_t> image_block_size(std::uint64_t prefix_bytes, std::int64_t width, std::int64_t height,
                                              int bit_count);

// Allocates a zero-filled block of prefix_bytes + stride × height with the
// pixels at header + prefix_bytes. The header is left zero. With
// block_fill::unset only the pixel bytes of the rows, the first
// (width × bits + 7) / 8 of each, are left as they come, for a decoder that
// writes every one of them (or drops the block); the prefix and the padding
// that ends each row are zero.
std::optional<t_image_block> allocate_image_block(std::uint64_t prefix_bytes, std::int32_t width, std::int32_t height,
                                                  int bit_count,
                                                  platform::block_fill fill = platform::block_fill::zeroed);
// The common case: header filled by fill_bitmap_header, palette (when the
// bit count has one) right after it, pixels after the palette.
std::optional<t_image_block> allocate_image(std::int32_t width, std::int32_t height, int bit_count,
                                            platform::block_fill fill = platform::block_fill::zeroed);

void fill_bitmap_header(std::int32_t width, std::int32_t height, int bit_count, std::uint8_t* block);
// width, height and bit_count from the header at image.header.
void record_loaded_image(t_image& image);
// An 8-bit image of the size whose palette is the gray ramp (entry i is
// i, i, i), for the alpha of another; zero-filled (transparent).
std::optional<t_image_block> allocate_alpha_block(std::int32_t width, std::int32_t height);
// Makes the block the image's alpha.
void attach_alpha(t_image& image, t_image_block alpha);
// Releases the block and the alpha and forgets the extras.
void release_image(t_image& image);
// Releases the image's block (keeping its extras) and adopts the new one;
// the caller records it.
void adopt_image(t_image& image, t_image_block block);
// adopt_image, then record_loaded_image.
void replace_image(t_image& image, t_image_block block);

}  // namespace kelvane
