// The program-wide records that the window works on; the program holds one
// instance, each test its own.
#pragma once

#include "core/active_window.h"
#include "core/load_image.h"
#include "core/save_image.h"
#include "core/step_table.h"

#include <string>

struct t_program {
    t_save_image settings;
    t_load_image image;
    t_save_func steps;
    t_active_window window;
    std::string comment;  // entered in the comment dialog, never stored
};
