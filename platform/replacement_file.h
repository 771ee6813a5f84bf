// A fresh file beside a destination that takes the destination's place only
// once it is complete: the bytes go into an exclusive temporary name in the
// same folder, and commit() renames it over the destination. Until then the
// destination is untouched; an uncommitted temporary is removed. A symlink
// at the destination has its target replaced; a destination its owner may
// not write is never replaced (the file is not open).
#pragma once

#include <cstddef>
#include <string>

namespace kelvane {

namespace platform {

class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& destination);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    bool is_open() const { return fd_ >= 0; }
    // Why it is not open, or why the last write or the commit failed: errno,
    // or 0.
    int error() const { return error_; }
    // The destination is protected; nothing was opened.
    bool destination_protected() const { return protected_; }
    // Write-only descriptor of the temporary (mode 0666 before the umask).
    int descriptor() const { return fd_; }
    bool write(const void* buffer, std::size_t bytes);
    // Closes the temporary and renames it over the destination; on failure
    // the temporary is gone and the destination as it was.
    bool commit();

private:
    void discard();

    std::string destination_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;
    bool protected_ = false;
};

}  // namespace platform

}  // namespace kelvane
