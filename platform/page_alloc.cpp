#include "platform/page_alloc.h"

#include <cstddef>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace kelvane {

namespace platform {

#if defined(__SANITIZE_ADDRESS__)

// Under AddressSanitizer every block comes from the checked heap, so a step
// that strays outside its image is caught.
void* page_alloc(std::uint64_t bytes)
{
    if (bytes == 0 || bytes > page_alloc_limit)
        return nullptr;
    return std::calloc(1, static_cast<std::size_t>(bytes));
}

void page_free(void* block) { std::free(block); }

#else

namespace {

// Photos are tens of megabytes: huge pages cut the cost of faulting in a
// fresh zero-filled block for every file.
constexpr std::uint64_t huge_page_threshold = 4u << 20;

std::size_t page_size()
{
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

// Each block is preceded by one page that records the mapping's length.
void* page_alloc(std::uint64_t bytes)
{
    if (bytes == 0 || bytes > page_alloc_limit)
        return nullptr;
    const std::size_t total = page_size() + static_cast<std::size_t>(bytes);
    void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    *static_cast<std::size_t*>(base) = total;
    auto* block = static_cast<unsigned char*>(base) + page_size();
    if (bytes >= huge_page_threshold)
        ::madvise(block, static_cast<std::size_t>(bytes), MADV_HUGEPAGE);
    return block;
}

void page_free(void* block)
{
    if (!block)
        return;
    auto* base = static_cast<unsigned char*>(block) - page_size();
    ::munmap(base, *reinterpret_cast<std::size_t*>(base));
}

#endif

}  // namespace platform

}  // namespace kelvane
