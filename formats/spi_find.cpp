/*
 * Reads the head of a file once, then opens the scanned plug-ins one after another and lets each
 * judge the same bytes. A plug-in that fails to load or has no IsSupported is passed over. The
 * handle of a rejected one goes before the next is opened, while the accepted one moves into the
 * result.
 */
#include "formats/spi_find.h"

#include "formats/spi.h"
#include "platform/crash_note.h"
#include "platform/file.h"

#include <array>

namespace kelvane {

namespace {

constexpr long prefix_bytes = 128;

}  // namespace

std::optional<t_spi_found> spi_find(const t_plugin_scan& plugins, const std::string& path)
{
    // Zero-filled, so a shorter file is offered with zeros after its end.
    std::array<unsigned char, KELVANE_SPI_HEAD_BYTES + prefix_bytes> head{};
    {
        auto file = platform::File::open_read(path);
        if (!file.is_open())
            return std::nullopt;
        file.read(head.data(), head.size());
    }
    for (const t_spi_entry& entry : spi_entries(plugins)) {
        auto plugin = spi_open(entry.folder, entry.name, entry.shipped);
        if (!plugin || !plugin->is_supported)
            continue;
        std::string plugin_path = spi_path(entry.folder, entry.name);
        // Held for one pass of the loop only: spi_load takes the same non-recursive mutex once
        // this function has returned.
        auto one_at_a_time = spi_one_call_at_a_time(entry.shipped);
        platform::CrashNote note("kelvane: the image plug-in " + plugin_path + " crashed while looking at " + path);
        if (plugin->is_supported(path.c_str(), head.data()) != 0)
            return t_spi_found{std::move(*plugin), entry.name, plugin_path, entry.shipped, 0};
        if (plugin->is_supported(path.c_str(), head.data() + prefix_bytes) != 0)
            return t_spi_found{std::move(*plugin), entry.name, plugin_path, entry.shipped, prefix_bytes};
    }
    return std::nullopt;
}

}  // namespace kelvane
