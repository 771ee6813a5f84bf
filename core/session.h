// The records one run, drop or preview works on. The programs hold one
// instance of each; tests make their own.
#pragma once

#include "core/active_window.h"
#include "core/load_image.h"
#include "core/save_image.h"
#include "core/step_table.h"
#include "core/window_ui.h"

#include <string>

struct t_session {
    t_save_image& settings;
    t_load_image& image;
    t_save_func& steps;
    t_active_window& window;
    std::string& comment;  // at most 31,999 bytes, never stored
    t_window_ui& ui;
};
