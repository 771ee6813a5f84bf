// The frozen input list of --files-from, so that every task of an array job
// converts from one list while the folder changes: the --list output, one
// name a line (ending in LF or CR LF), or names separated by NUL bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvane {

// The names in list order; nothing, with a reason in error, when the text
// names something that is not a file name of the input folder. With paths
// (-r, as --list -r prints them) a name may be a path below the input
// folder: names joined by "/", none empty, "." or "..".
std::optional<std::vector<std::string>> parse_files_from(const std::string& text, std::string& error,
                                                         bool paths = false);

// parse_files_from over a file's bytes; the reason names the file.
std::optional<std::vector<std::string>> read_files_from(const std::string& path, std::string& error,
                                                        bool paths = false);

}  // namespace kelvane
