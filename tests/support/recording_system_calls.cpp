/*
 * Stands between the code under test and the real system calls: each override either fails with a
 * chosen errno or passes the call on to t_system_calls, and notes what happened. Syncs, links and
 * renames share one list, so a test can check their order, while writes have a list of their own.
 * One mutex guards both lists and the count of bytes written.
 */
#include "tests/support/recording_system_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace kelvane {

int RecordingSystemCalls::open_at(int folder_fd, const char* name, int flags, mode_t mode)
{
    // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; a plain test for a
    // nonzero result would also catch the opening of a folder.
    if ((flags & O_TMPFILE) == O_TMPFILE && unnamed_open_error != 0) {
        errno = unnamed_open_error;
        return -1;
    }
    return t_system_calls::open_at(folder_fd, name, flags, mode);
}

ssize_t RecordingSystemCalls::write(int fd, const void* buffer, size_t bytes)
{
    // Held across the real write, so that two threads cannot both claim the same remaining room.
    std::lock_guard<std::mutex> lock(mutex_);
    // With room for 10 and 8 written, a request for 5 takes 2 and is recorded as {5, 2}; the next
    // fails as -1. The inner min keeps the subtraction from wrapping when disk_room is set below
    // what was already written.
    const std::uint64_t fits = std::min<std::uint64_t>(bytes, disk_room - std::min(disk_room, written_));
    if (bytes != 0 && fits == 0) {
        writes_.push_back({bytes, -1});
        errno = ENOSPC;
        return -1;
    }
    const ssize_t taken = t_system_calls::write(fd, buffer, static_cast<size_t>(fits));
    writes_.push_back({bytes, taken});
    if (taken > 0)
        written_ += static_cast<std::uint64_t>(taken);
    return taken;
}

int RecordingSystemCalls::fsync(int fd)
{
    struct stat info {};
    const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    // Noted before the result is known, so a sync that is made to fail is listed too, unlike a
    // link or rename, which is noted after it succeeded.
    note({folder ? t_call_kind::sync_folder : t_call_kind::sync_file, static_cast<std::uint64_t>(info.st_ino), {}});
    const int error = folder ? folder_sync_error : file_sync_error;
    if (error != 0) {
        errno = error;
        return -1;
    }
    return t_system_calls::fsync(fd);
}

int RecordingSystemCalls::link_at(int from_folder_fd, const char* from, int to_folder_fd, const char* to, int flags)
{
    const int result = t_system_calls::link_at(from_folder_fd, from, to_folder_fd, to, flags);
    if (result == 0)
        note({t_call_kind::link, 0, to});
    return result;
}

int RecordingSystemCalls::rename_at(int from_folder_fd, const char* from, int to_folder_fd, const char* to)
{
    const int result = t_system_calls::rename_at(from_folder_fd, from, to_folder_fd, to);
    if (result == 0)
        note({t_call_kind::rename, 0, to});
    return result;
}

std::vector<t_recorded_call> RecordingSystemCalls::calls() const
{
    // The lists are returned as copies made under the lock, so a caller's copy stays unchanged
    // while other threads go on recording.
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<t_recorded_write> RecordingSystemCalls::writes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void RecordingSystemCalls::note(t_recorded_call call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

std::uint64_t inode_of(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

}  // namespace kelvane
