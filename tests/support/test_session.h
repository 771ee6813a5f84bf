// A complete set of program records around a RecordingWindow.
#pragma once

#include "run/session.h"
#include "tests/support/recording_window.h"

namespace kelvane {

struct TestSession {
    TestSession();
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    t_settings settings;
    t_image image;
    t_plan plan;
    t_window_settings window;
    std::string comment;
    RecordingWindow ui;
    t_run_state run;
    t_session session{settings, image, plan, window, comment, ui, run};
};

}  // namespace kelvane
