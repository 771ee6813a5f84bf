// The input plug-ins of the user's plug-in folder and of the program's own:
// every *.spi that loads and whose info 0 text begins with "00IN", in
// search order, at most 100 from each.
#include "formats/spi.h"
#include "formats/spi_library.h"
#include "platform/dir_search.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace kelvane {

namespace {

std::vector<std::string> input_plugins_in(const std::string& folder, bool shipped)
{
    std::vector<std::string> names;
    for (const auto& match : platform::find_files(spi_path(folder, "*.spi"))) {
        if (names.size() == spi_max_plugins)
            break;
        auto plugin = spi_open(folder, match.name, shipped);
        if (!plugin)
            continue;
        auto kind = spi_info(*plugin, 0);
        if (kind && kind->compare(0, 4, KELVANE_SPI_KIND_INPUT) == 0)
            names.push_back(match.name);
    }
    return names;
}

}  // namespace

void spi_scan(t_plugin_scan& plugins, const std::string& user_folder)
{
    // A rebuild, not an overwrite from entry 0: a plug-in removed from the
    // folder must not linger at the end of the list.
    plugins.folder = user_folder;
    const bool user_usable = spi_folder_usable(user_folder);
    plugins.names = user_usable ? input_plugins_in(user_folder, false) : std::vector<std::string>{};
    // The program's folder chosen as the user's is listed once, as the user's.
    const bool program_usable = path_kind(plugins.program_folder) == platform::path_type::folder &&
                                !(user_usable && platform::same_entry(user_folder, plugins.program_folder));
    plugins.program_names =
        program_usable ? input_plugins_in(plugins.program_folder, true) : std::vector<std::string>{};
}

bool spi_available(const t_plugin_scan& plugins) { return !plugins.names.empty() || !plugins.program_names.empty(); }

}  // namespace kelvane
