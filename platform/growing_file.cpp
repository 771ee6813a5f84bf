/*
 * Opens regular files for appending or locking, with each descriptor owned by a Descriptor that
 * closes it. GrowingFile and FileLock both open through open_regular, which refuses links and
 * special files. errno is cleared before the system calls, so that last_error reports this
 * operation's failure, or EIO when no reason was left.
 */
#include "platform/growing_file.h"

#include "platform/write_all.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelvane {

namespace platform {

namespace {

// A regular file at the path, not followed through a link; -1 with errno
// set when there is none.
Descriptor open_regular(const std::string& path, int flags)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the fstat below then turns away.
    Descriptor fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return fd;
    struct stat info {};
    const int error = ::fstat(fd.get(), &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    if (error != 0) {
        fd.close();
        // Closing may overwrite errno, so the reason is put back for the caller.
        errno = error;
    }
    return fd;
}

int last_error() { return errno != 0 ? errno : EIO; }

}  // namespace

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Descriptor::~Descriptor() { close(); }

void Descriptor::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

GrowingFile GrowingFile::open(const std::string& path, bool emptied)
{
    GrowingFile file;
    errno = 0;
    file.fd_ = open_regular(path, O_WRONLY | O_APPEND);
    if (file.fd_.get() >= 0 && emptied && ::ftruncate(file.fd_.get(), 0) != 0)
        file.fd_.close();
    if (file.fd_.get() < 0)
        file.error_ = last_error();
    return file;
}

bool GrowingFile::append(const std::string& bytes)
{
    errno = 0;
    if (fd_.get() >= 0 && write_all(fd_.get(), bytes.data(), bytes.size()))
        return true;
    error_ = last_error();
    return false;
}

bool GrowingFile::sync()
{
    errno = 0;
    if (fd_.get() >= 0 && ::fsync(fd_.get()) == 0)
        return true;
    error_ = last_error();
    return false;
}

lock_status FileLock::take(const std::string& path)
{
    errno = 0;
    // Assigning closes any descriptor from an earlier take, which gives up its lock before the new
    // one is tried.
    fd_ = open_regular(path, O_RDWR | O_CREAT);
    if (fd_.get() < 0) {
        error_ = last_error();
        return lock_status::failed;
    }
    // Zeroed l_start and l_len cover the whole file however far it grows, and open file
    // description locks require l_pid to be 0.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd_.get(), F_OFD_SETLK, &whole) == 0)
        return lock_status::locked;
    error_ = last_error();
    fd_.close();
    return error_ == EAGAIN || error_ == EACCES ? lock_status::held_elsewhere : lock_status::failed;
}

}  // namespace platform

}  // namespace kelvane
