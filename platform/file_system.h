// File-system queries and changes that the core needs beyond plain files.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace kelvane {

namespace platform {

enum class path_type { none, folder, file };

// The type of whatever is at the path (stat, following symlinks). "/" is a
// folder.
path_type stat_path(const std::string& path);
// Anything at all exists at the path, a dangling symlink included.
bool entry_exists(const std::string& path);

// What the path itself names, a symbolic link not followed; failed: the
// entry could not be looked at (errno tells why, ENOENT when there is none).
enum class entry_kind { failed, link, folder, regular_file, other };
entry_kind entry_kind_of(const std::string& path);
// The bytes of the regular file the path itself names (a link is none).
std::optional<std::uint64_t> regular_file_size(const std::string& path);
// The last modification of what the path names (links followed), in
// nanoseconds since 1970; nothing when it cannot be looked at.
std::optional<std::int64_t> modified_time(const std::string& path);
bool delete_file(const std::string& path);
// Whether both paths name the same file or folder (same device and inode,
// symlinks followed); false when either does not exist.
bool same_entry(const std::string& a, const std::string& b);
// Whether files can be created in the folder.
bool folder_writable(const std::string& folder);
// Bytes an unprivileged writer may still put on the folder's file system;
// 0 when the system does not say.
std::uint64_t free_bytes(const std::string& folder);
// Creates the folder and its missing parents, each new one's entry synced
// to the disk.
bool make_folders(const std::string& folder);
// The absolute path with no symlink, "." or ".." in it; empty when the path
// does not exist.
std::string real_path(const std::string& path);
// A new empty folder of this user's in the temporary folder, or empty; and
// its removal (only when it is empty again).
std::string make_empty_folder();
bool remove_empty_folder(const std::string& folder);

// $TMPDIR when it names a folder, else /tmp; always ending with "/".
std::string temp_folder();

struct t_local_time {
    int year, month, day, hour, minute, second;
};
t_local_time local_time(std::time_t when);

// The running program's full path (/proc/self/exe); empty when unknown.
std::string executable_path();
// $XDG_CONFIG_HOME, else $HOME/.config; empty when neither is known.
std::string config_home();

}  // namespace platform

}  // namespace kelvane
