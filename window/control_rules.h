// Rules that read settings back from the window's controls when a run, drop
// or name check starts or the settings are saved.
#pragma once

#include "records/settings.h"

#include <string>

namespace kelvane {

class t_window_ui;

// The shrink size box (at most 4 characters): a number above 0 becomes
// Size; anything else sets Size and Resize to 0 and unticks "縮小".
void apply_size_rule(t_settings& settings, t_window_ui& ui);
// An empty comment text switches comment writing off.
void apply_comment_switch(t_settings& settings, const std::string& comment, t_window_ui& ui);

}  // namespace kelvane
