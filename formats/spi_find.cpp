#include "formats/spi_find.h"

#include "formats/spi.h"
#include "platform/file.h"

#include <array>

namespace kelvane {

namespace {

constexpr long prefix_bytes = 128;

}  // namespace

std::optional<t_spi_found> spi_find(t_save_image& settings, const std::string& path)
{
    // Zero-filled, so a shorter file is offered with zeros after its end.
    std::array<unsigned char, KELVANE_SPI_HEAD_BYTES + prefix_bytes> head{};
    {
        auto file = platform::File::open_read(path);
        if (!file.is_open())
            return std::nullopt;
        file.read(head.data(), head.size());
    }
    spi_scan(settings);
    const auto& names = settings.plugin_names.names;
    for (std::size_t i = 0; i < names.size() && i < spi_max_plugins; ++i) {
        auto plugin = spi_open(settings.plugin_folder, names[i]);
        if (!plugin || !plugin->is_supported)
            continue;
        if (plugin->is_supported(path.c_str(), head.data()) != 0)
            return t_spi_found{std::move(*plugin), names[i], 0};
        if (plugin->is_supported(path.c_str(), head.data() + prefix_bytes) != 0)
            return t_spi_found{std::move(*plugin), names[i], prefix_bytes};
    }
    return std::nullopt;
}

}  // namespace kelvane
