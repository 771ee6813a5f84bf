// Path tests and file-name helpers.
#pragma once

#include "platform/file_system.h"

#include <cstddef>
#include <string>

namespace kelvane {

// Longest path text kept: PATH_MAX less its final zero.
inline constexpr std::size_t path_text_limit = 4095;

// What the text names: nothing, a folder (the root "/" included) or a file.
// A folder text may end in "/"; a text with wildcards that names no entry as
// it stands gives its first match's kind.
platform::path_type path_kind(const std::string& path);
// Anything exists at the path.
bool path_exists(const std::string& path);
// The name up to its last "." (the whole name when the "." is first or absent).
std::string strip_extension(const std::string& name);
// The text after the last "/"; "clip" for an empty text.
std::string last_component(const std::string& path);
// The path up to and including its last "/".
std::string directory_part(const std::string& path);

}  // namespace kelvane
