// What converting one file needs, and nothing more: the worker threads of a
// run hold one each, so no part of a conversion can reach the window.
#pragma once

#include "records/image.h"
#include "records/plugin_scan.h"
#include "records/settings.h"
#include "run/plan.h"

#include <cstdint>
#include <string>

namespace kelvane {

// What the steps find out about one file on its way: the depth it is
// written at; and which of its frames or pages it is converted from.
struct t_file_state {
    std::uint8_t output_depth = 0;  // 1, 4, 8 or 24 once the steps ran
    std::uint32_t frame = 0;  // 0 the first
};

struct t_conversion {
    const t_settings& settings;
    const t_plugin_scan& plugins;  // the last scan: the readers of files no built-in reader takes
    t_image& image;
    const t_plan& plan;
    const std::string& comment;
    t_file_state& file;
    // The formats the load accepts: the input filter, or every one for a
    // dropped file.
    t_input_format input_filter;
};

}  // namespace kelvane
