// The room a disk had when a write on it failed for want of space, taken at
// that moment on the writing thread: the files written beside it may give
// theirs back an instant later, and a measure taken after that would hide
// that they, not the disk, were in the way.
#pragma once

#include <cstdint>
#include <optional>

namespace kelvane {

namespace platform {

// Called by a write that failed with ENOSPC or EDQUOT on fd: the disk's free
// room then, plus what the file already holds, which it gives back when it
// is dropped.
void note_room_at_disk_full(int fd);
// The room noted on this thread since the last call, if a write failed so.
std::optional<std::uint64_t> take_room_at_disk_full();

}  // namespace platform

}  // namespace kelvane
