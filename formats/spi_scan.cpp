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

void spi_scan(t_settings& settings)
{
    // A rebuild, not an overwrite from entry 0: a plug-in removed from the
    // folder must not linger at the end of the list.
    t_spi_name& found = settings.plugin_names;
    const bool user_folder = spi_folder_usable(settings);
    found.names = user_folder ? input_plugins_in(settings.plugin_folder, false) : std::vector<std::string>{};
    // The program's folder chosen as the user's is listed once, as the user's.
    const bool program_folder = path_kind(found.program_folder) == platform::path_type::folder &&
                                !(user_folder && platform::same_entry(settings.plugin_folder, found.program_folder));
    found.program_names = program_folder ? input_plugins_in(found.program_folder, true) : std::vector<std::string>{};
}

bool spi_available(const t_settings& settings)
{
    return !settings.plugin_names.names.empty() || !settings.plugin_names.program_names.empty();
}

}  // namespace kelvane
