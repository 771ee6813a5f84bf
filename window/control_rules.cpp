/*
 * Checks what the window holds against the settings and, where a feature cannot be used, switches
 * it off in both.
 */
#include "window/control_rules.h"

#include "window/window_ui.h"

namespace kelvane {

void apply_size_rule(t_settings& settings, t_window_ui& ui)
{
    // The size box holds at most 4 characters, digits only.
    std::string text = ui.size_box_text().substr(0, 4);
    int value = 0;
    bool valid = !text.empty();
    for (char c : text) {
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        // Four digits keep this at 9999 or less, so it cannot overflow. "12a" is refused as a
        // whole.
        value = value * 10 + (c - '0');
    }
    if (!valid || value <= 0) {
        settings.shrink_size = 0;
        settings.shrink_on = 0;
        ui.untick_shrink();
        return;
    }
    settings.shrink_size = value;
}

void apply_comment_switch(t_settings& settings, const std::string& comment, t_window_ui& ui)
{
    if (!comment.empty())
        return;
    settings.comment_on = 0;
    ui.untick_comment();
}

}  // namespace kelvane
