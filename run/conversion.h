// What converting one file needs, and nothing more: the worker threads of a
// run hold one each, so no part of a conversion can reach the window.
#pragma once

#include "records/image.h"
#include "records/settings.h"
#include "run/plan.h"

#include <string>

namespace kelvane {

struct t_conversion {
    t_settings& settings;  // a worker's own copy: the steps set output_depth in it
    t_image& image;
    const t_plan& plan;
    const std::string& comment;
};

}  // namespace kelvane
