/*
 * Owns one POSIX descriptor, with -1 meaning not open. The open functions hand the result of
 * ::open straight to the private constructor, which takes errno before another call can change it.
 * Reads, writes and seeks share the descriptor's offset. Failed writes and closes are kept in
 * error_, while the other operations report only through their results.
 */
#include "platform/file.h"

#include "platform/write_all.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

namespace platform {

File::File(File&& other) noexcept : fd_(other.fd_), error_(other.error_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        // The result of this close is lost, as error_ is overwritten next.
        close();
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

File::~File() { close(); }

File File::open_read(const std::string& path)
{
    // Non-blocking, so that a FIFO among the images reads as empty instead of
    // waiting for a writer; regular files ignore the flag.
    return File(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

File File::create(const std::string& path)
{
    return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

File File::create_exclusive(const std::string& path)
{
    return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

std::size_t File::read(void* buffer, std::size_t bytes)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < bytes && fd_ >= 0) {
        ssize_t got = ::read(fd_, out + done, bytes - done);
        // A signal that arrives before any data is no failure, so the read is tried again; end of
        // file and other errors keep the count so far.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool File::read_exact(void* buffer, std::size_t bytes) { return read(buffer, bytes) == bytes; }

bool File::write(const void* buffer, std::size_t bytes)
{
    // Cleared so that a failure which sets no errno is noted as EIO and not as some older error.
    errno = 0;
    if (write_all(fd_, buffer, bytes))
        return true;
    note_error();
    return false;
}

bool File::seek(std::uint64_t offset)
{
    return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::optional<std::uint64_t> File::position() const
{
    if (fd_ < 0)
        return std::nullopt;
    off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(at);
}

std::optional<std::uint64_t> File::size() const
{
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool File::close()
{
    if (fd_ < 0)
        return true;
    int result = ::close(fd_);
    // Forgotten even when the close failed: Linux has already released the number, and a second
    // close could hit a file opened since.
    fd_ = -1;
    if (result != 0)
        note_error();
    return result == 0;
}

}  // namespace platform

}  // namespace kelvane
