// Names by the settings' name pattern (run/name_pattern.h).
#pragma once

#include "run/name_pattern.h"

#include <string>

namespace kelvane {

struct t_session;

// The base name the pattern gives a row. A pattern with {date}, {w} or {h}
// reads the picture once to name it: the date from its EXIF, else the
// file's modification time (local); the size as the conversion's steps
// would leave it (0 × 0 when the picture cannot be read, which the
// conversion then reports).
std::string name_from_pattern(t_session& session, const std::string& item_text);

// Whether the settings name by a pattern that is refused; then check says
// why, and the run or name check does not start.
bool pattern_refused(const t_session& session, t_pattern_check& check);

}  // namespace kelvane
