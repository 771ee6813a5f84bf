// One owner of a zero-filled block from the page allocator.
#pragma once

#include "platform/page_alloc.h"

#include <cstdint>
#include <memory>

namespace platform {

struct PageFree {
    void operator()(std::uint8_t* block) const { page_free(block); }
};

using PageBlock = std::unique_ptr<std::uint8_t[], PageFree>;

// Null as page_alloc is.
inline PageBlock page_block(std::uint64_t bytes) { return PageBlock(static_cast<std::uint8_t*>(page_alloc(bytes))); }

}  // namespace platform
