// Blocks for images and work buffers, capped at what a 32-bit address space
// could hold so that absurd dimensions fail like any load.
//
// While a PageReuse lives, freed blocks are kept with their pages in place
// and handed to later requests of about their size: a run converting file
// after file then neither faults in nor zero-fills fresh pages for every
// file, nor unmaps (which interrupts every processor running the process).
#pragma once

#include <cstdint>

namespace kelvane {

namespace platform {

inline constexpr std::uint64_t page_alloc_limit = 0xFFFFFFFFu;

enum class block_fill {
    zeroed,
    // The caller writes every byte it reads: a kept block comes back with
    // what it held.
    unset,
};

// Null when bytes is 0, above page_alloc_limit, or the system refuses.
void* page_alloc(std::uint64_t bytes, block_fill fill = block_fill::zeroed);
// Accepts null.
void page_free(void* block);

// Freed blocks are kept while at least one of these lives and keeps; when
// the last goes, the kept blocks are returned to the system.
class PageReuse {
public:
    PageReuse();
    ~PageReuse();
    PageReuse(const PageReuse&) = delete;
    PageReuse& operator=(const PageReuse&) = delete;

    // Blocks freed from now on (unless another PageReuse keeps) go back to
    // the system at once, on the thread that frees them; those kept still
    // serve requests until the last PageReuse goes.
    void stop_keeping();

private:
    bool keeping_ = true;
};

// Bytes held in kept blocks.
std::uint64_t page_kept_bytes();

}  // namespace platform

}  // namespace kelvane
