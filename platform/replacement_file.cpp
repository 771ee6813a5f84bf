#include "platform/replacement_file.h"

#include "platform/write_all.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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

}  // namespace

ReplacementFile::ReplacementFile(const std::string& destination) : destination_(destination)
{
    const std::string folder = folder_of(destination);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = candidate_name(folder, attempt);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = std::move(name);
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::write(const void* buffer, std::size_t bytes) { return write_all(fd_, buffer, bytes); }

bool ReplacementFile::commit()
{
    if (fd_ < 0)
        return false;
    int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 || std::rename(temporary_.c_str(), destination_.c_str()) != 0) {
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
