// The program-wide records that the window works on; the program holds one
// instance, each test its own.
#pragma once

#include "records/active_window.h"
#include "records/load_image.h"
#include "records/save_image.h"
#include "run/step_table.h"

#include <string>

namespace kelvane {

struct t_program {
    t_save_image settings;
    t_load_image image;
    t_save_func steps;
    t_active_window window;
    std::string comment;  // entered in the comment dialog, never stored
};

}  // namespace kelvane
