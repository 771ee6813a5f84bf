// What the machine offers a run: processors and memory.
#pragma once

#include <cstdint>

namespace kelvane {

namespace platform {

// Processors this process may run on; at least 1.
int processor_count();
// Bytes of physical memory; 0 when the system does not say.
std::uint64_t physical_memory_bytes();

}  // namespace platform

}  // namespace kelvane
