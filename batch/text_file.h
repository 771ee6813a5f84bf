// Whole small files of the command line: lists and reports.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kelvane {

// Longest such file read.
inline constexpr std::size_t text_file_limit = std::size_t{1} << 30;

// The bytes of a regular file; nothing, with a reason naming the file in
// error, when it is missing, not a file, unreadable or past the limit.
std::optional<std::string> read_text_file(const std::string& path, std::string& error);

}  // namespace kelvane
