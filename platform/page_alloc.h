// Zero-filled blocks for images and work buffers, capped at what a 32-bit
// address space could hold so that absurd dimensions fail like any load.
#pragma once

#include <cstdint>

namespace kelvane {

namespace platform {

inline constexpr std::uint64_t page_alloc_limit = 0xFFFFFFFFu;

// Null when bytes is 0, above page_alloc_limit, or the system refuses.
void* page_alloc(std::uint64_t bytes);
// Accepts null.
void page_free(void* block);

}  // namespace platform

}  // namespace kelvane
