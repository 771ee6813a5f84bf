/*
 * Forwards each virtual call to its POSIX function and keeps one process-wide pointer that decides
 * which object system_calls() hands out. A swap exchanges that pointer and puts the former one
 * back when it ends, so nested swaps must end in reverse order.
 */
#include "platform/system_calls.h"

#include <atomic>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace kelvane {

namespace platform {

namespace {

t_system_calls& own_calls()
{
    // Built on first use, so a call made while other static objects are still being set up finds
    // it ready.
    static t_system_calls calls;
    return calls;
}

// Null stands for own_calls(); a replacement is not owned here and must outlive its swap.
std::atomic<t_system_calls*> calls_in_use{nullptr};

}  // namespace

int t_system_calls::open_at(int folder_fd, const char* name, int flags, mode_t mode)
{
    return ::openat(folder_fd, name, flags, mode);
}

ssize_t t_system_calls::write(int fd, const void* buffer, size_t bytes) { return ::write(fd, buffer, bytes); }

int t_system_calls::fsync(int fd) { return ::fsync(fd); }

int t_system_calls::link_at(int from_folder_fd, const char* from, int to_folder_fd, const char* to, int flags)
{
    return ::linkat(from_folder_fd, from, to_folder_fd, to, flags);
}

int t_system_calls::rename_at(int from_folder_fd, const char* from, int to_folder_fd, const char* to)
{
    return ::renameat(from_folder_fd, from, to_folder_fd, to);
}

int t_system_calls::stat_vfs(const char* path, struct statvfs* info) { return ::statvfs(path, info); }

int t_system_calls::fstat_vfs(int fd, struct statvfs* info) { return ::fstatvfs(fd, info); }

int t_system_calls::fstat(int fd, struct stat* info) { return ::fstat(fd, info); }

t_system_calls& system_calls()
{
    // Pairs with the release in the swap: a thread that sees the replacement also sees it fully
    // built.
    t_system_calls* swapped = calls_in_use.load(std::memory_order_acquire);
    return swapped ? *swapped : own_calls();
}

t_system_calls_swap::t_system_calls_swap(t_system_calls& replacement)
    : previous_(calls_in_use.exchange(&replacement, std::memory_order_acq_rel))
{}

t_system_calls_swap::~t_system_calls_swap() { calls_in_use.store(previous_, std::memory_order_release); }

}  // namespace platform

}  // namespace kelvane
