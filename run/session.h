// The records one run, drop or preview works on. The programs hold one
// instance of each; tests make their own. Nothing here reaches a window:
// what a run tells its caller goes through t_run_events.
#pragma once

#include "records/image.h"
#include "records/plugin_scan.h"
#include "records/settings.h"
#include "run/conversion.h"
#include "run/plan.h"
#include "run/run_state.h"

#include <string>

namespace kelvane {

class t_name_owner;

struct t_session {
    t_settings& settings;
    t_plugin_scan& plugins;  // scanned by each listing and run
    t_image& image;
    t_plan& plan;
    std::string& comment;  // at most comment_limit bytes, never stored
    t_run_state& run;
    // While a run converts several files at once: the names it gave out.
    t_name_owner* names = nullptr;
    // The file a conversion on this thread works on.
    t_file_state file = {};

    // The records a conversion on this thread works on.
    t_conversion conversion() { return {settings, plugins, image, plan, comment, file, settings.input_format}; }
};

}  // namespace kelvane
