// The built-in format a file name's extension names.
#pragma once

#include <string>

namespace kelvane {

// 0, or 1001 BMP, 1002 PNG, 1003 JPEG by the extension, ignoring ASCII case.
int extension_kind(const std::string& name);

}  // namespace kelvane
