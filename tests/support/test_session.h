// A complete set of program records around a RecordingWindow.
#pragma once

#include "run/session.h"
#include "tests/support/recording_window.h"

namespace kelvane {

struct TestSession {
    TestSession();
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    t_save_image settings;
    t_load_image image;
    t_save_func steps;
    t_active_window window;
    std::string comment;
    RecordingWindow ui;
    t_session session{settings, image, steps, window, comment, ui};
};

}  // namespace kelvane
