/*
 * Reads shrink size and comment settings back, switching an unusable option off in the settings
 * and its tick box together, so the two agree.
 */
#include "run/control_rules.h"

#include "run/session.h"

namespace kelvane {

void apply_size_rule(t_session& session)
{
    // The size box holds at most 4 characters, digits only.
    std::string text = session.ui.size_box_text().substr(0, 4);
    int value = 0;
    bool valid = !text.empty();
    for (char c : text) {
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        // At most four digits arrive here, so value cannot pass 9999; "0080" gives 80.
        value = value * 10 + (c - '0');
    }
    if (!valid || value <= 0) {
        session.settings.shrink_size = 0;
        session.settings.shrink_on = 0;
        session.ui.untick_shrink();
        return;
    }
    session.settings.shrink_size = value;
}

void apply_comment_switch(t_session& session)
{
    if (!session.comment.empty())
        return;
    session.settings.comment_on = 0;
    session.ui.untick_comment();
}

}  // namespace kelvane
