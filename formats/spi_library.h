// One plug-in of the plug-in folder, loaded for the length of one operation.
#pragma once

#include "formats/kelvane_spi.h"
#include "platform/dynamic_library.h"
#include "records/plugin_scan.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

inline constexpr std::size_t spi_max_plugins = 100;

// folder + "/" + name; the root "/" takes the name directly.
std::string spi_path(const std::string& folder, const std::string& name);

// Plug-ins are used only while the plug-in folder is a folder.
bool spi_folder_usable(const std::string& folder);

// One plug-in of the last scan: its folder and its file name.
struct t_spi_entry {
    std::string folder;
    std::string name;
    bool shipped = false;  // from the program's own folder
};
// The plug-ins of the last scan in the order they are tried and listed:
// those of the user's plug-in folder, then the program's own.
std::vector<t_spi_entry> spi_entries(const t_plugin_scan& plugins);

struct t_spi_library {
    platform::DynamicLibrary library;
    kelvane_spi_get_plugin_info get_plugin_info = nullptr;
    kelvane_spi_is_supported is_supported = nullptr;
    kelvane_spi_get_picture_info get_picture_info = nullptr;
    kelvane_spi_get_picture get_picture = nullptr;
    kelvane_spi_get_picture_ex get_picture_ex = nullptr;
    kelvane_spi_get_picture_cost get_picture_cost = nullptr;
};

// Loads folder/name and looks up the exports (each null when absent).
// Nothing when the library cannot be loaded. A shipped plug-in, once
// loaded, stays loaded until the program ends: its libraries (libheif with
// its decoders, libjxl) take milliseconds to load and start, which every
// file would pay again, and it keeps no state between calls.
std::optional<t_spi_library> spi_open(const std::string& folder, const std::string& name, bool shipped = false);

// Calls into a plug-in of the user's folder are made one at a time: the
// interface promises them a single thread, while a run converts several
// files at once. The shipped plug-ins are reentrant and run side by side.
std::optional<std::unique_lock<std::mutex>> spi_one_call_at_a_time(bool shipped);

// The text of info number n, cut at its terminating zero and at the
// character count the plug-in returned; nothing when the result is 0.
std::optional<std::string> spi_info(const t_spi_library& plugin, int number);

}  // namespace kelvane
