// The input plug-ins of the plug-in folder: every *.spi that loads and whose
// info 0 text begins with "00IN", in search order, at most 100.
#include "formats/spi.h"
#include "formats/spi_library.h"
#include "platform/dir_search.h"

namespace kelvane {

void spi_scan(t_save_image& settings)
{
    // A rebuild, not an overwrite from entry 0: a plug-in removed from the
    // folder must not linger at the end of the list.
    auto& names = settings.plugin_names.names;
    names.clear();
    if (!spi_folder_usable(settings))
        return;
    for (const auto& match : platform::find_files(spi_path(settings.plugin_folder, "*.spi"))) {
        if (names.size() == spi_max_plugins)
            break;
        auto plugin = spi_open(settings.plugin_folder, match.name);
        if (!plugin)
            continue;
        auto kind = spi_info(*plugin, 0);
        if (kind && kind->compare(0, 4, KELVANE_SPI_KIND_INPUT) == 0)
            names.push_back(match.name);
    }
}

}  // namespace kelvane
