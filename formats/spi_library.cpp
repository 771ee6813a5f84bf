/*
 * Turns the scan into an ordered list of plug-ins, loads them and reads their info texts. The
 * folder, name and shipped flag of an entry from spi_entries go to spi_open, and the library it
 * returns goes to spi_info or is called directly. Two statics are shared by all threads: the map
 * of libraries kept loaded and the mutex for the user's plug-ins.
 */
#include "formats/spi_library.h"

#include "platform/paths.h"

#include <cstring>
#include <map>

namespace kelvane {

namespace {

template <class Function>
Function export_of(const platform::DynamicLibrary& library, const char* name)
{
    return reinterpret_cast<Function>(library.symbol(name));
}

// One more reference to the library, held to the end of the program.
void keep_loaded(const std::string& path)
{
    static std::mutex lock;
    static std::map<std::string, platform::DynamicLibrary> kept;
    std::lock_guard guard(lock);
    // Opened only on the first call for a path, so later calls add no further reference.
    if (!kept.contains(path))
        kept.emplace(path, platform::DynamicLibrary::open(path));
}

}  // namespace

std::string spi_path(const std::string& folder, const std::string& name)
{
    return folder == "/" ? folder + name : folder + "/" + name;
}

bool spi_folder_usable(const std::string& folder) { return path_kind(folder) == platform::path_type::folder; }

std::vector<t_spi_entry> spi_entries(const t_plugin_scan& plugins)
{
    std::vector<t_spi_entry> entries;
    // The limit counts for each folder separately, so a full user folder does not crowd out the
    // program's plug-ins.
    for (std::size_t i = 0; i < plugins.names.size() && i < spi_max_plugins; ++i)
        entries.push_back({plugins.folder, plugins.names[i], false});
    for (std::size_t i = 0; i < plugins.program_names.size() && i < spi_max_plugins; ++i)
        entries.push_back({plugins.program_folder, plugins.program_names[i], true});
    return entries;
}

std::optional<t_spi_library> spi_open(const std::string& folder, const std::string& name, bool shipped)
{
    // No folder is no plug-ins, not a search from the root.
    if (folder.empty())
        return std::nullopt;
    t_spi_library plugin;
    plugin.library = platform::DynamicLibrary::open(spi_path(folder, name));
    if (!plugin.library.is_loaded())
        return std::nullopt;
    // Done only after the load has succeeded: the map keeps whatever the first open gave for a
    // path and does not try again.
    if (shipped)
        keep_loaded(spi_path(folder, name));
    plugin.get_plugin_info = export_of<kelvane_spi_get_plugin_info>(plugin.library, "GetPluginInfo");
    plugin.is_supported = export_of<kelvane_spi_is_supported>(plugin.library, "IsSupported");
    plugin.get_picture_info = export_of<kelvane_spi_get_picture_info>(plugin.library, "GetPictureInfo");
    plugin.get_picture = export_of<kelvane_spi_get_picture>(plugin.library, "GetPicture");
    plugin.get_picture_ex = export_of<kelvane_spi_get_picture_ex>(plugin.library, "GetPictureEx");
    plugin.get_picture_cost = export_of<kelvane_spi_get_picture_cost>(plugin.library, "GetPictureCost");
    return plugin;
}

// The caller keeps the returned lock for as long as it calls the plug-in. Asking again on the same
// thread while holding it would deadlock, as the mutex is not recursive.
std::optional<std::unique_lock<std::mutex>> spi_one_call_at_a_time(bool shipped)
{
    static std::mutex users_plugins;
    if (shipped)
        return std::nullopt;
    return std::unique_lock(users_plugins);
}

std::optional<std::string> spi_info(const t_spi_library& plugin, int number)
{
    if (!plugin.get_plugin_info)
        return std::nullopt;
    char buffer[KELVANE_SPI_INFO_BUFFER] = {};
    int result = plugin.get_plugin_info(number, buffer, KELVANE_SPI_INFO_BUFFER);
    if (result == 0)
        return std::nullopt;
    // The plug-in may have filled the buffer to its end without a zero, or
    // claimed more characters than it wrote.
    buffer[KELVANE_SPI_INFO_BUFFER - 1] = '\0';
    std::size_t length = std::strlen(buffer);
    // The shorter of the two lengths wins: for "BMP" in the buffer, a result of 2 gives "BM" and a
    // result of 10 gives "BMP". A negative result leaves the length at the terminating zero.
    if (result > 0 && static_cast<std::size_t>(result) < length)
        length = static_cast<std::size_t>(result);
    return std::string(buffer, length);
}

}  // namespace kelvane
