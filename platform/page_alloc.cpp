#include "platform/page_alloc.h"

#include "platform/machine.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace kelvane {

namespace platform {

namespace {

std::size_t page_size()
{
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

#if defined(__SANITIZE_ADDRESS__)

// Under AddressSanitizer every block comes from the checked heap, so a step
// that strays outside its image is caught; a kept block is poisoned until it
// is handed out again, and then only the bytes asked for are open.
unsigned char* map_pages(std::size_t length) { return static_cast<unsigned char*>(std::calloc(1, length)); }
void unmap_pages(unsigned char* base, std::size_t) { std::free(base); }
void close_block(unsigned char* block, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(block, bytes); }
void open_block(unsigned char* block, std::size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(block, bytes); }

#else

// Photos are tens of megabytes: huge pages cut the cost of faulting in a
// fresh zero-filled block.
constexpr std::size_t huge_page_threshold = 4u << 20;

unsigned char* map_pages(std::size_t length)
{
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    if (length - page_size() >= huge_page_threshold)
        ::madvise(static_cast<unsigned char*>(base) + page_size(), length - page_size(), MADV_HUGEPAGE);
    return static_cast<unsigned char*>(base);
}

void unmap_pages(unsigned char* base, std::size_t length) { ::munmap(base, length); }
void close_block(unsigned char*, std::size_t) {}
void open_block(unsigned char*, std::size_t) {}

#endif

// What the kept blocks may hold at most, so that a run's peak memory stays
// that of its images in flight plus a bounded slack.
constexpr std::size_t most_kept_blocks = 256;
constexpr std::uint64_t kept_bytes_fallback = std::uint64_t{256} << 20;

std::uint64_t kept_bytes_limit()
{
    static const std::uint64_t limit = [] {
        const std::uint64_t memory = physical_memory_bytes();
        return memory != 0 ? memory / 8 : kept_bytes_fallback;
    }();
    return limit;
}

struct t_mapping {
    unsigned char* base;
    std::size_t length;  // the header page included
};

// A kept mapping serves a request that it exceeds by at most a quarter, so
// a small buffer does not take a photo's block.
bool serves(std::size_t kept, std::size_t wanted) { return kept >= wanted && kept - wanted <= wanted / 4; }

class t_kept_blocks {
public:
    void enter()
    {
        std::lock_guard lock(mutex_);
        ++users_;
        ++keepers_;
    }

    void stop_keeping()
    {
        std::lock_guard lock(mutex_);
        --keepers_;
    }

    void leave()
    {
        std::vector<t_mapping> released;
        {
            std::lock_guard lock(mutex_);
            if (--users_ == 0) {
                released.swap(mappings_);
                bytes_ = 0;
            }
        }
        for (const auto& mapping : released)
            unmap_pages(mapping.base, mapping.length);
    }

    // The smallest kept mapping that serves the length, taken out; null
    // when there is none.
    unsigned char* take(std::size_t length)
    {
        std::lock_guard lock(mutex_);
        auto best = mappings_.end();
        for (auto it = mappings_.begin(); it != mappings_.end(); ++it) {
            if (serves(it->length, length) && (best == mappings_.end() || it->length < best->length))
                best = it;
        }
        if (best == mappings_.end())
            return nullptr;
        unsigned char* base = best->base;
        bytes_ -= best->length;
        *best = mappings_.back();
        mappings_.pop_back();
        return base;
    }

    // False when no PageReuse keeps or the kept blocks are full.
    bool keep(const t_mapping& mapping)
    {
        std::lock_guard lock(mutex_);
        if (keepers_ == 0 || mappings_.size() >= most_kept_blocks || bytes_ + mapping.length > kept_bytes_limit())
            return false;
        mappings_.push_back(mapping);
        bytes_ += mapping.length;
        return true;
    }

    std::uint64_t bytes()
    {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    std::mutex mutex_;
    int users_ = 0;
    int keepers_ = 0;  // users that have not stopped keeping
    std::vector<t_mapping> mappings_;
    std::uint64_t bytes_ = 0;
};

t_kept_blocks& kept_blocks()
{
    // Never destroyed: blocks may be freed while the process ends.
    static auto* kept = new t_kept_blocks;
    return *kept;
}

std::size_t& length_of(unsigned char* base) { return *reinterpret_cast<std::size_t*>(base); }

}  // namespace

// Each block is preceded by one page that records the mapping's length.
void* page_alloc(std::uint64_t bytes, block_fill fill)
{
    if (bytes == 0 || bytes > page_alloc_limit)
        return nullptr;
    const std::size_t length = page_size() + static_cast<std::size_t>(bytes);
    if (unsigned char* base = kept_blocks().take(length)) {
        unsigned char* block = base + page_size();
        open_block(block, static_cast<std::size_t>(bytes));
        if (fill == block_fill::zeroed)
            std::memset(block, 0, static_cast<std::size_t>(bytes));
        return block;
    }
    unsigned char* base = map_pages(length);
    if (!base)
        return nullptr;
    length_of(base) = length;
    return base + page_size();
}

void page_free(void* block)
{
    if (!block)
        return;
    auto* base = static_cast<unsigned char*>(block) - page_size();
    const t_mapping mapping{base, length_of(base)};
    close_block(base + page_size(), mapping.length - page_size());
    if (!kept_blocks().keep(mapping))
        unmap_pages(mapping.base, mapping.length);
}

PageReuse::PageReuse() { kept_blocks().enter(); }

PageReuse::~PageReuse()
{
    stop_keeping();
    kept_blocks().leave();
}

void PageReuse::stop_keeping()
{
    if (keeping_)
        kept_blocks().stop_keeping();
    keeping_ = false;
}

std::uint64_t page_kept_bytes() { return kept_blocks().bytes(); }

}  // namespace platform

}  // namespace kelvane
