// A file dropped on the main window: converted at once into the output
// folder with the current output settings, outside the file list.
#pragma once

#include <string>

namespace kelvane {

struct t_session;

// Checks the output folder (caption "出力先"), then converts the file with the
// run's plan and same-name rule under the name of the dropped file,
// with the window disabled, and always reports "処理終了". The input filter
// is "all" for the drop; the settings are left as they are.
void convert_dropped_file(t_session& session, const std::string& path);

}  // namespace kelvane
