#include "platform/output_file.h"

#include "platform/system_calls.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

namespace platform {

namespace {

constexpr const char* hidden_prefix = ".kelvane-";
constexpr const char* hidden_suffix = ".tmp";
constexpr std::size_t host_part_limit = 64;

// This machine's name as it may stand in a file name: bytes other than
// letters, digits, "-" and "." become "_"; "" when the system has none.
std::string host_part()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return {};
    std::string part;
    for (const char* at = host; *at != '\0' && part.size() < host_part_limit; ++at) {
        const char c = *at;
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        part += kept ? c : '_';
    }
    return part;
}

// The host and 64 random bits: two runs on machines or in PID namespaces
// that share the folder never pick the same name but by a chance that
// O_EXCL then makes harmless.
std::string hidden_candidate()
{
    static const std::string host = host_part();
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        static std::atomic<std::uint64_t> fallback{0};
        random = (static_cast<std::uint64_t>(::getpid()) << 32) ^ fallback++ ^
                 static_cast<std::uint64_t>(std::time(nullptr));
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
    return hidden_prefix + host + "-" + digits + hidden_suffix;
}

bool is_hidden_name(const std::string& name)
{
    const std::string prefix = hidden_prefix;
    const std::string suffix = hidden_suffix;
    return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

constexpr int hidden_attempts = 100;

bool lacks_unnamed_files(int error)
{
    // EISDIR: a kernel without O_TMPFILE; EOPNOTSUPP: a file system without it.
    return error == EOPNOTSUPP || error == EISDIR;
}

// Gives the unnamed file of the descriptor a name in the folder; fails with
// EEXIST when the name is taken. AT_EMPTY_PATH needs a capability most
// processes lack; the descriptor's /proc entry links the same file for
// everyone.
int link_unnamed(int fd, int folder_fd, const std::string& name)
{
    t_system_calls& calls = system_calls();
    if (calls.link_at(fd, "", folder_fd, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno == EEXIST)
        return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return calls.link_at(AT_FDCWD, self.c_str(), folder_fd, name.c_str(), AT_SYMLINK_FOLLOW);
}

// The folder's entries on the disk. A file system that cannot sync a folder
// (EINVAL) keeps its entries by other means.
bool sync_folder(int folder_fd) { return system_calls().fsync(folder_fd) == 0 || errno == EINVAL; }

}  // namespace

bool hidden_name_is_stale(std::int64_t age_seconds) { return age_seconds > stale_temporary_age_seconds; }

void remove_stale_temporaries(const std::string& folder)
{
    const std::string where = folder.empty() ? std::string(".") : folder;
    DIR* entries = ::opendir(where.c_str());
    if (!entries)
        return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(entries)) {
        struct stat info {};
        if (!is_hidden_name(entry->d_name) ||
            ::fstatat(::dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (hidden_name_is_stale(static_cast<std::int64_t>(now) - static_cast<std::int64_t>(info.st_mtime)))
            ::unlinkat(::dirfd(entries), entry->d_name, 0);
    }
    ::closedir(entries);
}

bool is_plain_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

OutputFile OutputFile::create(const std::string& folder, temporary_kind kind)
{
    OutputFile output;
    const std::string where = folder.empty() ? std::string(".") : folder;
    output.folder_ = File(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!output.folder_.is_open()) {
        output.error_ = errno;
        return output;
    }
    const int folder_fd = output.folder_.fd_;
    if (kind == temporary_kind::unnamed) {
        output.file_ = File(system_calls().open_at(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (output.file_.is_open() || !lacks_unnamed_files(errno)) {
            output.error_ = output.file_.is_open() ? 0 : errno;
            return output;
        }
    }
    for (int attempt = 0; attempt < hidden_attempts; ++attempt) {
        std::string name = hidden_candidate();
        output.file_ = File(system_calls().open_at(folder_fd, name.c_str(),
                                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (output.file_.is_open()) {
            output.hidden_name_ = std::move(name);
            output.error_ = 0;
            return output;
        }
        output.error_ = errno;
        if (errno != EEXIST)
            break;
    }
    return output;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : folder_(std::move(other.folder_)), file_(std::move(other.file_)), hidden_name_(std::move(other.hidden_name_)),
      error_(other.error_)
{
    other.hidden_name_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept
{
    if (this != &other) {
        discard();
        folder_ = std::move(other.folder_);
        file_ = std::move(other.file_);
        hidden_name_ = std::move(other.hidden_name_);
        other.hidden_name_.clear();
        error_ = other.error_;
    }
    return *this;
}

OutputFile::~OutputFile() { discard(); }

place_status OutputFile::fail()
{
    error_ = errno != 0 ? errno : EIO;
    return place_status::failed;
}

place_status OutputFile::place_new(const std::string& name)
{
    if (!is_plain_name(name))
        return place_status::bad_name;
    if (!is_open())
        return place_status::failed;
    // The bytes reach the disk before the name does, so that no power cut
    // leaves the name on an empty or partial file.
    if (system_calls().fsync(file_.fd_) != 0)
        return fail();
    const int folder_fd = folder_.fd_;
    int linked = 0;
    if (has_hidden_name()) {
        linked = system_calls().link_at(folder_fd, hidden_name_.c_str(), folder_fd, name.c_str(), 0);
    } else {
        linked = link_unnamed(file_.fd_, folder_fd, name);
    }
    if (linked != 0)
        return errno == EEXIST ? place_status::name_taken : fail();
    // A failed close can be the first sign of lost bytes, and an entry not
    // synced may vanish in a power cut: either way the name goes again.
    const bool closed = file_.close();
    discard();
    if (!closed)
        errno = EIO;
    if (!closed || !sync_folder(folder_fd)) {
        const int error = errno;
        ::unlinkat(folder_fd, name.c_str(), 0);
        errno = error;
        return fail();
    }
    return place_status::placed;
}

place_status OutputFile::give_hidden_name()
{
    for (int attempt = 0; attempt < hidden_attempts; ++attempt) {
        std::string name = hidden_candidate();
        if (link_unnamed(file_.fd_, folder_.fd_, name) == 0) {
            hidden_name_ = std::move(name);
            return place_status::placed;
        }
        if (errno != EEXIST)
            break;
    }
    return fail();
}

place_status OutputFile::replace(const std::string& name)
{
    if (!is_plain_name(name))
        return place_status::bad_name;
    if (!is_open())
        return place_status::failed;
    const int folder_fd = folder_.fd_;
    const int fd = file_.fd_;
    struct stat old {};
    if (::fstatat(folder_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(old.st_mode))
            return place_status::symlink;
        if (!S_ISREG(old.st_mode))
            return place_status::not_regular;
        if ((old.st_mode & S_IWUSR) == 0)
            return place_status::write_protected;
        // Owner and group first: changing them may clear mode bits. Only root
        // gives the file the old owner, and only a member of the old group
        // its group. A file whose group cannot be kept still replaces the old
        // one, as the runner's own, but its group gets no access that
        // everyone else lacked: the old group's rights are not handed to the
        // runner's group.
        mode_t mode = old.st_mode & 0777;
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
            mode &= ~((~mode & S_IRWXO) << 3);
        if (::fchmod(fd, mode) != 0)
            return fail();
    } else if (errno != ENOENT) {
        return fail();
    }
    // The data on the disk before the old file goes: a failed sync leaves
    // it in place.
    if (system_calls().fsync(fd) != 0)
        return fail();
    if (!has_hidden_name() && give_hidden_name() != place_status::placed)
        return place_status::failed;
    // rename() replaces whatever has the name by then, a link included,
    // never what a link points at.
    if (system_calls().rename_at(folder_fd, hidden_name_.c_str(), folder_fd, name.c_str()) != 0)
        return fail();
    hidden_name_.clear();
    file_.close();
    // The new file has the name; only its entry on the disk is left to
    // make sure of. Should that fail, the output is not counted.
    if (!sync_folder(folder_fd))
        return fail();
    return place_status::placed;
}

void OutputFile::discard()
{
    file_.close();
    if (!hidden_name_.empty() && folder_.is_open())
        ::unlinkat(folder_.fd_, hidden_name_.c_str(), 0);
    hidden_name_.clear();
}

}  // namespace platform

}  // namespace kelvane
