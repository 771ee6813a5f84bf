/*
 * Offers the unwritten rest of the buffer to system_calls().write() until none is left, so a short
 * write only costs another round.
 */
#include "platform/write_all.h"

#include "platform/disk_room.h"
#include "platform/system_calls.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace kelvane {

namespace platform {

bool write_all(int fd, const void* buffer, std::size_t bytes)
{
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < bytes) {
        // Tested inside the loop, so zero bytes succeed even without an open descriptor.
        if (fd < 0)
            return false;
        ssize_t put = system_calls().write(fd, in + done, bytes - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == ENOSPC || errno == EDQUOT)) {
            // Kept because calls made while noting the room could overwrite the errno that callers
            // read.
            const int error = errno;
            note_room_at_disk_full(fd);
            errno = error;
        }
        // Zero counts as failure too, or the loop might never end.
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace platform

}  // namespace kelvane
