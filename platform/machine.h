// What the machine offers a run: processors and memory.
#pragma once

#include <cstdint>

namespace kelvane {

namespace platform {

// Processors this process may run on; at least 1.
int processor_count();
// Bytes of physical memory; 0 when the system does not say.
std::uint64_t physical_memory_bytes();
// The least of the limits set on this process's memory: its address space
// and data (setrlimit, ulimit -v and -d), its control group's memory.max
// (a container, a Slurm job, systemd-run -p MemoryMax) and the environment's
// KELVANE_MEMORY_LIMIT (for where the others cannot be set, or would hinder
// tools such as AddressSanitizer); 0 when none is set.
std::uint64_t memory_limit_bytes();
// Memory freed by a file's conversion goes back to the system at once,
// instead of staying in the C library's heap of the thread that freed it
// (one heap for each of a run's threads and of its libraries' threads)
// for a later file that may never come to that thread.
void return_freed_memory_promptly();
// KELVANE_MEMORY_LIMIT's value: bytes, or with a K, M or G (1024, 1024²,
// 1024³) after the digits; 0 (no limit) for anything else, or a value
// beyond 64 bits.
std::uint64_t memory_limit_from_text(const char* text);

}  // namespace platform

}  // namespace kelvane
