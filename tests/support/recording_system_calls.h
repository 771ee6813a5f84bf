// System calls that write down what an output does on its way to its name,
// in order, and that fail where a test asks them to. In use for the
// lifetime of the object.
#pragma once

#include "platform/system_calls.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kelvane {

enum class t_call_kind { sync_file, sync_folder, link, rename };

struct t_recorded_write {
    std::uint64_t asked;
    std::int64_t taken;  // -1: failed
    bool operator==(const t_recorded_write&) const = default;
};

struct t_recorded_call {
    t_call_kind kind;
    std::uint64_t inode;  // of the file or folder synced
    std::string name;  // the name given by a link or rename
    bool operator==(const t_recorded_call&) const = default;
};

class RecordingSystemCalls : public platform::t_system_calls {
public:
    RecordingSystemCalls() : swap_(*this) {}

    int open_at(int folder_fd, const char* name, int flags, mode_t mode) override;
    ssize_t write(int fd, const void* buffer, size_t bytes) override;
    int fsync(int fd) override;
    int link_at(int from_folder_fd, const char* from, int to_folder_fd, const char* to, int flags) override;
    int rename_at(int from_folder_fd, const char* from, int to_folder_fd, const char* to) override;

    // Failures to give: errno of every fsync of a file, of a folder; the
    // errno an O_TMPFILE open gets instead of a file (EOPNOTSUPP: a file
    // system without unnamed files).
    int file_sync_error = 0;
    int folder_sync_error = 0;
    int unnamed_open_error = 0;
    // The disk's room for the bytes of every write made while in use: a
    // write beyond it takes what still fits, the next one fails (ENOSPC).
    std::uint64_t disk_room = UINT64_MAX;

    std::vector<t_recorded_call> calls() const;
    std::vector<t_recorded_write> writes() const;

private:
    void note(t_recorded_call call);
    mutable std::mutex mutex_;
    std::vector<t_recorded_call> calls_;
    std::vector<t_recorded_write> writes_;
    std::uint64_t written_ = 0;
    platform::t_system_calls_swap swap_;
};

// The inode of whatever is at the path (symlinks not followed), or 0.
std::uint64_t inode_of(const std::string& path);

}  // namespace kelvane
