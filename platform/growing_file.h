// A file that grows by appended lines while others read it, and the lock
// that lets one process at a time grow it.
#pragma once

#include <string>

namespace kelvane {

namespace platform {

// One open descriptor, closed when its owner goes; -1 for none.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor();

    int get() const { return fd_; }
    void close();

private:
    int fd_ = -1;
};

// An existing regular file opened for appending; never through a symbolic
// link at the path, never a FIFO or device. Each append is one write to
// the end, which the system keeps even when the process is killed; sync()
// puts what was appended on the disk.
class GrowingFile {
public:
    // Not open on failure (error() tells why: ELOOP for a link, EINVAL for
    // what is not a regular file). emptied: its bytes go first.
    static GrowingFile open(const std::string& path, bool emptied = false);

    bool is_open() const { return fd_.get() >= 0; }
    bool append(const std::string& bytes);
    bool sync();
    // errno of the failed open, append or sync; 0 when none failed.
    int error() const { return error_; }

private:
    Descriptor fd_;
    int error_ = 0;
};

enum class lock_status { locked, held_elsewhere, failed };

// An exclusive lock on the file at the path (made, empty, when missing;
// never through a link), held until the object goes, or the process: a
// killed process holds nothing. Open file description locks, which NFS
// passes to its server, so runs on other machines see them too.
class FileLock {
public:
    // Without waiting: held_elsewhere when another holds it.
    lock_status take(const std::string& path);
    int error() const { return error_; }

private:
    Descriptor fd_;
    int error_ = 0;
};

}  // namespace platform

}  // namespace kelvane
