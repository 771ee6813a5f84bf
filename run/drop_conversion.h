// A file dropped on the main window: converted at once into the output
// folder with the current output settings, outside the file list.
#pragma once

#include "run/run_events.h"
#include "run/run_request.h"

#include <string>

namespace kelvane {

struct t_session;

// Checks the output folder, then converts the file with the run's plan and
// same-name rule under the name of the dropped file. The input filter is
// "all" for the drop; the settings are left as they are. The answer holds
// the one file's record; the events hear of the start, the file and its
// end as in a run of one file, and are never asked to stop.
t_run_answer convert_dropped_file(t_session& session, const std::string& output_folder_text, const std::string& path,
                                  t_run_events& events);

}  // namespace kelvane
