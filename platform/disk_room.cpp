/*
 * Keeps one optional byte count per thread: noting room replaces an earlier count, and taking it
 * leaves the slot empty.
 */
#include "platform/disk_room.h"

#include "platform/system_calls.h"

namespace kelvane {

namespace platform {

namespace {

thread_local std::optional<std::uint64_t> room_at_disk_full;

}  // namespace

void note_room_at_disk_full(int fd)
{
    struct statvfs disk {};
    struct stat file {};
    if (system_calls().fstat_vfs(fd, &disk) != 0 || system_calls().fstat(fd, &file) != 0)
        return;
    // st_blocks counts 512-byte units whatever block size the file system uses: 8 blocks add 4096
    // bytes.
    room_at_disk_full = static_cast<std::uint64_t>(disk.f_bavail) * static_cast<std::uint64_t>(disk.f_frsize) +
                        static_cast<std::uint64_t>(file.st_blocks) * 512u;
}

std::optional<std::uint64_t> take_room_at_disk_full()
{
    std::optional<std::uint64_t> room = room_at_disk_full;
    room_at_disk_full.reset();
    return room;
}

}  // namespace platform

}  // namespace kelvane
