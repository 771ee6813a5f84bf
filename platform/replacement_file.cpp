#include "platform/replacement_file.h"

#include "platform/write_all.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace kelvane {

namespace platform {

namespace {

std::string folder_of(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Short names, so that a destination name near the length limit still has room
// beside it; pid and counter make collisions rare, O_EXCL makes them harmless.
std::string candidate_name(const std::string& folder, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    return folder + ".kelvane-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(attempt) + ".tmp";
}

// A symlink's target takes the new contents and the link stays; a dangling
// link is replaced itself.
std::string resolved(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* target = ::realpath(path.c_str(), nullptr);
    if (!target)
        return path;
    std::string result(target);
    std::free(target);
    return result;
}

// A file its owner may not write is protected: it is never replaced.
bool write_protected(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& destination) : destination_(resolved(destination))
{
    if (write_protected(destination_)) {
        protected_ = true;
        return;
    }
    const std::string folder = folder_of(destination_);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = candidate_name(folder, attempt);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = std::move(name);
            return;
        }
        if (errno != EEXIST) {
            error_ = errno;
            return;
        }
    }
    error_ = EEXIST;
}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::write(const void* buffer, std::size_t bytes)
{
    errno = 0;
    if (write_all(fd_, buffer, bytes))
        return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
}

bool ReplacementFile::commit()
{
    if (fd_ < 0)
        return false;
    int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 || std::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        error_ = errno;
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacementFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace platform

}  // namespace kelvane
