// The system calls by which an output's bytes go out, it takes its place
// and reaches the disk, and those that tell how much room the disk has left
// and how much an output's file takes.
// Everything here goes through system_calls(), so that a test can put its
// own in their place (t_system_calls_swap) to watch the order of the calls
// or to make one of them fail as a disk or a file system would.
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

namespace kelvane {

namespace platform {

class t_system_calls {
public:
    virtual ~t_system_calls() = default;
    // Each as its POSIX namesake: -1 with errno set on failure.
    virtual int open_at(int folder_fd, const char* name, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* buffer, size_t bytes);
    virtual int fsync(int fd);
    virtual int link_at(int from_folder_fd, const char* from, int to_folder_fd, const char* to, int flags);
    virtual int rename_at(int from_folder_fd, const char* from, int to_folder_fd, const char* to);
    virtual int stat_vfs(const char* path, struct statvfs* info);
    virtual int fstat_vfs(int fd, struct statvfs* info);
    virtual int fstat(int fd, struct stat* info);
};

// The calls in use: the system's own unless a swap holds others.
t_system_calls& system_calls();

// Puts other calls in use for its lifetime. Made and ended while no other
// thread makes these calls (a test before and after the run it watches).
class t_system_calls_swap {
public:
    explicit t_system_calls_swap(t_system_calls& replacement);
    ~t_system_calls_swap();
    t_system_calls_swap(const t_system_calls_swap&) = delete;
    t_system_calls_swap& operator=(const t_system_calls_swap&) = delete;

private:
    t_system_calls* previous_;
};

}  // namespace platform

}  // namespace kelvane
