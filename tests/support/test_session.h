// A complete set of program records beside a RecordingWindow: session for
// the core's calls, front for the window's side of a run.
#pragma once

#include "records/window_settings.h"
#include "run/session.h"
#include "tests/support/recording_window.h"
#include "window/window_run.h"

namespace kelvane {

struct TestSession {
    TestSession();
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    t_settings settings;
    t_plugin_scan plugins;
    t_image image;
    t_plan plan;
    t_window_settings window;
    std::string comment;
    RecordingWindow ui;
    t_run_state run;
    t_session session{settings, plugins, image, plan, comment, run};
    t_window_session front{session, window, ui};
};

// Plans a run of every file of in/ below the folder into out/ by a test's
// own conversion, `threads` at once: outputs named after their inputs with
// the extension, overwritten. The files in the window list's order.
std::vector<std::string> plan_run_by_input_names(TestSession& t, const std::string& folder, std::int32_t threads,
                                                 const std::string& extension);

}  // namespace kelvane
