// Raw-byte files. Short reads and writes are visible to the caller.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

namespace platform {

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // Read-only; not open on failure. A FIFO opens at once and reads short
    // rather than waiting for a writer.
    static File open_read(const std::string& path);
    // Write-only, created or emptied.
    static File create(const std::string& path);
    // Write-only, created with mode 0600; fails when the name is taken
    // (a symlink at the path counts as taken and is never followed).
    static File create_exclusive(const std::string& path);

    bool is_open() const { return fd_ >= 0; }
    // Bytes actually read: fewer than asked at the end of the file or on error.
    std::size_t read(void* buffer, std::size_t bytes);
    // True only when every byte was read.
    bool read_exact(void* buffer, std::size_t bytes);
    // True only when every byte was written.
    bool write(const void* buffer, std::size_t bytes);
    bool seek(std::uint64_t offset);
    std::optional<std::uint64_t> position() const;
    std::optional<std::uint64_t> size() const;
    // Reports a failed close (the last chance to see a write error).
    bool close();
    // errno of the failed open, or of the last failed write or close; 0 when
    // none failed.
    int error() const { return error_; }

private:
    friend class OutputFile;
    explicit File(int fd) : fd_(fd), error_(fd < 0 ? errno : 0) {}
    void note_error() { error_ = errno != 0 ? errno : EIO; }
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace platform

}  // namespace kelvane
