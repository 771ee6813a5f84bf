// Path tests and file-name helpers.
#pragma once

#include <string>

// 0 nothing, 1 folder (the root "/" included), 2 file. A text ending in "/"
// (other than "/") gives 0; a text with wildcards gives its first match's kind.
int path_kind(const std::string& path);
// 0, or 1001 BMP, 1002 PNG, 1003 JPEG by the extension, ignoring ASCII case.
int extension_kind(const std::string& name);
// Anything exists at the path.
bool path_exists(const std::string& path);
// The name up to its last "." (the whole name when the "." is first or absent).
std::string strip_extension(const std::string& name);
// The text after the last "/" or ":"; "clip" for an empty text.
std::string last_component(const std::string& path);
// The path up to and including its last "/" or ":".
std::string directory_part(const std::string& path);
