// The built-in format a file name's extension names.
#pragma once

#include <string>

namespace kelvane {

// The formats the program reads itself; other is left to the plug-ins.
enum class t_file_kind { other, bmp, png, jpeg };

// By the extension, ignoring ASCII case.
t_file_kind extension_kind(const std::string& name);

}  // namespace kelvane
