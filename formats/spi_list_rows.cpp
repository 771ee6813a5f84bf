// The plug-in page's rows: per input plug-in its file name, its name (info
// 1), its info 2, 4, ..., 20 joined with ";" and its info 3, 5, ..., 21
// joined with "/".
#include "formats/spi.h"
#include "formats/spi_library.h"

namespace kelvane {

namespace {

// The texts of info first, first + 2, ... up to last, while they exist.
std::string joined_info(const t_spi_library& plugin, int first, int last, const char* separator)
{
    std::string joined;
    for (int number = first; number <= last; number += 2) {
        auto text = spi_info(plugin, number);
        if (!text)
            break;
        if (number != first)
            joined += separator;
        joined += *text;
    }
    return joined;
}

}  // namespace

std::vector<t_spi_row> spi_list_rows(const t_plugin_scan& plugins)
{
    std::vector<t_spi_row> rows;
    for (const t_spi_entry& entry : spi_entries(plugins)) {
        t_spi_row row;
        row.file_name = entry.name;
        row.shipped = entry.shipped;
        if (auto plugin = spi_open(entry.folder, entry.name, entry.shipped)) {
            row.name = spi_info(*plugin, 1).value_or(std::string());
            row.extensions = joined_info(*plugin, 2, 20, ";");
            row.formats = joined_info(*plugin, 3, 21, "/");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace kelvane
