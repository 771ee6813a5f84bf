/*
 * Releases plug-in blocks with free() and reports their usable size, which can exceed the size
 * requested.
 */
#include "formats/spi_handle.h"

#include <cstdlib>
#include <malloc.h>

namespace kelvane {

void t_spi_handle_free::operator()(void* block) const { std::free(block); }

std::size_t spi_handle_bytes(const t_spi_handle& handle) { return handle ? malloc_usable_size(handle.get()) : 0; }

}  // namespace kelvane
