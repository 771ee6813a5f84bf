// The plug-in that reads a file.
#pragma once

#include "formats/spi_library.h"

#include <optional>
#include <string>

namespace kelvane {

struct t_spi_found {
    t_spi_library plugin;  // stays loaded until the caller lets it go
    std::string name;  // its file name
    std::string path;  // the plug-in's file
    bool shipped = false;  // from the program's own folder
    long offset = 0;  // where the image data begin: 0 or 128
};

// Offers the file's first 2,048 bytes, and failing that the 2,048 after a
// 128-byte prefix, to the IsSupported of each plug-in of the last scan
// (spi_scan), the user's first; the first that accepts wins. Nothing when
// the file cannot be opened or no plug-in accepts.
std::optional<t_spi_found> spi_find(const t_plugin_scan& plugins, const std::string& path);

}  // namespace kelvane
