// The window's own stored options (the Awin keys) and where the settings
// file lives.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

struct t_window_settings {
    std::uint8_t always_on_top = 0;  // Top
    std::string settings_path;
    std::uint8_t start_in_mode = 0;  // IPSet
    std::uint8_t start_out_mode = 0;  // OPSet
    std::uint8_t no_end_message = 0;  // EndMes
};

}  // namespace kelvane
