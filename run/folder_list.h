// The input file list: one scanning pass per pattern of the input filter.
#pragma once

#include "records/plugin_scan.h"
#include "records/settings.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kelvane {

struct t_list_row {
    std::string name;  // the file name
    std::string size;  // "N KB"
    std::string date;  // "YYYY/MM/DD hh:mm:ss"
    std::string attributes;  // "R", "H", ...
};

// The folder's files under the input filter, as the list shows them: each
// pattern's pass in search order, a later pattern's pass above the earlier
// ones. Scans the plug-ins first (their patterns join the filter's).
std::vector<t_list_row> list_folder(const t_settings& settings, t_plugin_scan& plugins, const std::string& folder);
// One pass, in search order.
std::vector<t_list_row> list_pattern(const std::string& path_pattern);

// Column texts of one row.
std::string size_text(std::uint64_t bytes);
std::string date_text(std::time_t modified);

}  // namespace kelvane
