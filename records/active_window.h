// The window state that the core reads and keeps: the stored window options,
// the settings path and the failure counter of a run or drop.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

struct t_active_window {
    bool page_colour_differs = false;
    std::uint8_t always_on_top = 0;  // Top
    std::string settings_path;
    std::int32_t failure_count = 0;
    std::uint8_t start_in_mode = 0;  // IPSet
    std::uint8_t start_out_mode = 0;  // OPSet
    std::uint8_t no_end_message = 0;  // EndMes
};

}  // namespace kelvane
