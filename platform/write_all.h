// Writing a whole buffer to a descriptor, through short writes and signals.
#pragma once

#include <cstddef>

namespace kelvane {

namespace platform {

bool write_all(int fd, const void* buffer, std::size_t bytes);

}  // namespace platform

}  // namespace kelvane
