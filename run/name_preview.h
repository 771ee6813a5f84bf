// The name check: the output name each ticked file would get, nothing written.
#pragma once

namespace kelvane {

struct t_session;

void preview_names(t_session& session);

}  // namespace kelvane
