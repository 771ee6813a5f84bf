/*
 * Answers questions about paths and makes small changes to the file system, with failures reported
 * through the return value. Nothing is cached, so an answer can be out of date by the time the
 * caller acts on it. Type, time and identity queries follow symbolic links through stat, while
 * existence, kind and size queries look at the link itself through lstat. make_folders and
 * temp_folder rely on stat_path, and make_empty_folder builds on temp_folder.
 */
#include "platform/file_system.h"

#include "platform/system_calls.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace kelvane {

namespace platform {

path_type stat_path(const std::string& path)
{
    if (path == "/")
        return path_type::folder;
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return path_type::none;
    return S_ISDIR(info.st_mode) ? path_type::folder : path_type::file;
}

std::optional<std::int64_t> modified_time(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // Seconds and nanoseconds are joined in 64 bits: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool entry_exists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

entry_kind entry_kind_of(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return entry_kind::failed;
    if (S_ISLNK(info.st_mode))
        return entry_kind::link;
    if (S_ISDIR(info.st_mode))
        return entry_kind::folder;
    return S_ISREG(info.st_mode) ? entry_kind::regular_file : entry_kind::other;
}

std::optional<std::uint64_t> regular_file_size(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool same_entry(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    // Inode numbers are unique only within one device, so both numbers must agree.
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::uint64_t free_bytes(const std::string& folder)
{
    struct statvfs info {};
    if (system_calls().stat_vfs(folder.empty() ? "." : folder.c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

bool folder_writable(const std::string& folder)
{
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool make_folders(const std::string& folder)
{
    if (folder.empty())
        return false;
    // Each prefix that ends before a "/" is a parent; the whole text is the last.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        // For "/a/b" the prefixes tried are "/a" and then "/a/b". Starting at 1 keeps the empty
        // text before a leading "/" from being tried.
        if (at < folder.size() && folder[at] != '/')
            continue;
        const std::string prefix = folder.substr(0, at);
        if (::mkdir(prefix.c_str(), 0777) != 0) {
            // EEXIST is also what a plain file at the prefix gives; the stat_path at the end
            // settles whether the whole path is a folder.
            if (errno != EEXIST)
                return false;
            continue;
        }
        // The new folder's entry on the disk, so that the outputs counted
        // in it do not vanish with it in a power cut.
        const std::size_t slash = prefix.find_last_of('/');
        // The parent of "a" is ".", that of "/a" is "/", and that of "/a/b" is "/a".
        const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : prefix.substr(0, slash);
        const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // EINVAL means the file system cannot sync a folder, which is accepted. errno is read
        // here, before close can change it.
        const bool synced = parent_fd >= 0 && (system_calls().fsync(parent_fd) == 0 || errno == EINVAL);
        if (parent_fd >= 0)
            ::close(parent_fd);
        if (!synced)
            return false;
    }
    return stat_path(folder) == path_type::folder;
}

std::string real_path(const std::string& path)
{
    // Given a null buffer, realpath allocates the result with malloc, so free must release it.
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string make_empty_folder()
{
    std::string pattern = temp_folder() + "kelvane-XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so pattern then holds the new
    // folder's path.
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

bool remove_empty_folder(const std::string& folder) { return ::rmdir(folder.c_str()) == 0; }

std::string temp_folder()
{
    std::string folder = "/tmp";
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && stat_path(tmpdir) == path_type::folder)
        folder = tmpdir;
    // back() needs a non-empty string: an empty $TMPDIR never gets here, because stat_path gives
    // none for it.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

t_local_time local_time(std::time_t when)
{
    std::tm parts{};
    if (!::localtime_r(&when, &parts))
        return {1970, 1, 1, 0, 0, 0};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::string executable_path()
{
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink cuts a long path without saying so and adds no terminator. A completely filled
        // buffer may therefore hold a cut path, so 256 bytes read into 256 are read again with
        // 512.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        if (buffer.size() >= (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string config_home()
{
    // The XDG rule: a relative $XDG_CONFIG_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return std::string(home) + "/.config";
    return {};
}

}  // namespace platform

}  // namespace kelvane
