// Rules that read settings back from controls when a conversion starts or the
// settings are saved.
#pragma once

namespace kelvane {

struct t_session;

// The shrink size box: a number above 0 becomes Size; anything else sets
// Size and Resize to 0 and unticks "縮小".
void apply_size_rule(t_session& session);
// An empty comment text switches comment writing off.
void apply_comment_switch(t_session& session);

}  // namespace kelvane
