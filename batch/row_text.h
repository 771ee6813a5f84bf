// The fields of --list and --dry-run rows. A name may hold any byte but "/"
// and NUL; escaped, one row is one line: a backslash, tab and line feed
// become \\, \t and \n, every other control byte \xHH (lower-case hex).
// Bytes from 0x80 up (UTF-8 texts) stay as they are.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

namespace kelvane {

std::string escape_field(const std::string& text);
// The text escape_field was given; nothing for a text no escaping gives.
std::optional<std::string> unescape_field(const std::string& text);

// How rows end: escaped lines, or raw fields and a NUL after each row
// (--null, for scripts).
enum class row_end { line, nul };

// The row's fields joined by tabs, with its end.
std::string format_row(std::initializer_list<std::string> fields, row_end end);

}  // namespace kelvane
