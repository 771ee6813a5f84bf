// An output that reaches its name only complete. The bytes go into an
// unnamed file in the destination folder (O_TMPFILE; where the file system
// lacks it, a hidden name taken exclusively), which is then given its name:
// place_new() only when nothing has that name yet, replace() over the
// regular file there. Nothing at the name changes before that, nothing is
// ever written through a link at it, and an output never placed leaves
// nothing behind: the unnamed file vanishes with its descriptor, even when
// the process is killed. A placed output is durable: its bytes are synced
// to the disk before it takes the name, and the folder after.
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <string>

namespace kelvane {

namespace platform {

enum class temporary_kind { unnamed, hidden_name };

enum class place_status {
    placed,
    name_taken,  // place_new: something has the name already
    symlink,  // a symbolic link has the name: never followed, never replaced
    not_regular,  // a folder, device, FIFO or socket has the name
    write_protected,  // a file its owner may not write is never replaced
    bad_name,  // empty, ".", "..", or holding "/" or NUL: not a name in the folder
    failed,  // a system call failed; error() tells why
};

// What became of an output: placed, or why not (error: errno of a failed call).
struct t_place_result {
    place_status status = place_status::failed;
    int error = 0;
    bool placed() const { return status == place_status::placed; }
};

class OutputFile {
public:
    // An unnamed file in the folder ("" is the current folder), mode 0666
    // less the umask; not open on failure (error() tells why). The hidden
    // name is taken when asked for, or when the file system has no O_TMPFILE.
    static OutputFile create(const std::string& folder, temporary_kind kind = temporary_kind::unnamed);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    ~OutputFile();

    bool is_open() const { return file_.is_open(); }
    // Where the writer puts the bytes.
    File& file() { return file_; }
    // errno of the failed creation or placing; 0 when none failed.
    int error() const { return error_; }
    // Whether the bytes wait under a hidden name rather than none.
    bool has_hidden_name() const { return !hidden_name_.empty(); }

    // Gives the output the name, a plain name in the folder, only when
    // nothing has it (even a concurrent writer's file is never replaced).
    place_status place_new(const std::string& name);
    // Puts the output in place of the regular file at the name, or of
    // nothing: the old file's permission bits go over, and its owner and
    // group where the process may set them; the data reaches the disk
    // before the old file is replaced by one atomic rename.
    place_status replace(const std::string& name);

private:
    OutputFile() = default;
    place_status fail();
    place_status give_hidden_name();
    void discard();

    File folder_;
    File file_;
    std::string hidden_name_;
    int error_ = 0;
};

// A hidden name is ".kelvane-HOST-RANDOM.tmp": the machine's name and 64
// random bits, never a process id, since runs on other machines or in other
// PID namespaces may share the folder (NFS, FUSE) and their processes are
// not visible here. A live run keeps writing to its hidden files and gives
// each its name within the time one file takes to convert; one that has
// not changed for a day belongs to no live run but to one that was killed.
constexpr std::int64_t stale_temporary_age_seconds = 24 * 60 * 60;
// Whether a hidden file last changed age_seconds ago is stale by that rule.
bool hidden_name_is_stale(std::int64_t age_seconds);

// Removes the stale hidden files of the folder (older ones of the form
// ".kelvane-PID-N.tmp" too) by that rule, and only those: regular files,
// never what a link points at.
void remove_stale_temporaries(const std::string& folder);

// True for a plain name of an entry: not empty, not "." or "..", no "/".
bool is_plain_name(const std::string& name);

}  // namespace platform

}  // namespace kelvane
