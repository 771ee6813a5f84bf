// The records one run, drop or preview works on. The programs hold one
// instance of each; tests make their own.
#pragma once

#include "records/active_window.h"
#include "records/load_image.h"
#include "records/save_image.h"
#include "run/step_table.h"
#include "run/window_ui.h"

#include <string>

namespace kelvane {

class t_name_owner;

struct t_session {
    t_save_image& settings;
    t_load_image& image;
    t_save_func& steps;
    t_active_window& window;
    std::string& comment;  // at most 31,999 bytes, never stored
    t_window_ui& ui;
    // While a run converts several files at once: the names it gave out.
    t_name_owner* names = nullptr;
};

}  // namespace kelvane
