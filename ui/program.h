// The program-wide records that the window works on; the program holds one
// instance, each test its own.
#pragma once

#include "records/window_settings.h"
#include "records/image.h"
#include "records/plugin_scan.h"
#include "records/settings.h"
#include "run/plan.h"
#include "run/run_state.h"

#include <string>

namespace kelvane {

struct t_program {
    t_settings settings;
    t_plugin_scan plugins;
    t_image image;
    t_plan plan;
    t_window_settings window;
    std::string comment;  // entered in the comment dialog, never stored
    t_run_state run;
};

}  // namespace kelvane
