#include "platform/page_alloc.h"

#include <cstdlib>

namespace platform {

void* page_alloc(std::uint64_t bytes)
{
    if (bytes == 0 || bytes > page_alloc_limit)
        return nullptr;
    // calloc hands large requests to fresh zero pages, so the fill costs nothing.
    return std::calloc(1, static_cast<std::size_t>(bytes));
}

void page_free(void* block) { std::free(block); }

}  // namespace platform
