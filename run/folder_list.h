// The input file list: one scanning pass per pattern of the input filter.
#pragma once

#include "run/window_ui.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace kelvane {

struct t_session;

// Empties the list (and the preview); with a folder, lists its files under
// the input filter, shows the count and ticks every row.
void list_folder(t_session& session, const std::string& folder);
// One pass: rows inserted from position 0 in search order.
void list_pattern(t_session& session, const std::string& path_pattern);

// Column texts of one row.
std::string size_text(std::uint64_t bytes);
std::string date_text(std::time_t modified);

}  // namespace kelvane
