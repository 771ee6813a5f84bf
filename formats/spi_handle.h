// Memory handles from plug-ins: blocks from malloc() that the host frees with
// free() once a call has handed them over.
#pragma once

#include "formats/kelvane_spi.h"

#include <cstddef>
#include <memory>

namespace kelvane {

struct t_spi_handle_free {
    void operator()(void* block) const;
};
using t_spi_handle = std::unique_ptr<void, t_spi_handle_free>;

// The bytes the block can hold, so that a plug-in's too-small block is
// refused instead of read past its end; 0 for none.
std::size_t spi_handle_bytes(const t_spi_handle& handle);

}  // namespace kelvane
