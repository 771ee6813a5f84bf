// The window's side of a run, a drop, a name check and a settings save: it
// reads its controls into the settings, builds the request from its folder
// boxes and ticked rows, and shows the run's events, refusals and result in
// the window's own words.
#pragma once

#include "records/window_settings.h"
#include "run/run.h"
#include "run/session.h"
#include "window/window_ui.h"

#include <string>

namespace kelvane {

struct t_window_session {
    t_session& records;
    t_window_settings& window;
    t_window_ui& ui;
};

// The folder boxes' texts and the ticked rows in list order, up to the
// first row the list cannot give.
t_run_request window_request(t_window_ui& ui);

// Empties the list (and the preview); with a folder, lists its files under
// the input filter, shows the count and ticks every row.
void window_list_folder(t_window_session& front, const std::string& folder);
// The start button: a run of the ticked rows, each file converted by
// convert; the summary box at the end unless switched off. The answer is
// the one the window showed.
t_run_answer window_start_batch(t_window_session& front, t_convert_file convert = convert_file);
// A file dropped on the window, converted into the output folder.
void window_drop_file(t_window_session& front, const std::string& path);
// The file-name page's "ファイル名確認": the names the ticked rows would get.
void window_preview_names(t_window_session& front);
// The settings file with the window's folder boxes, histories and start-up
// folders, its size box and naming fields read back first.
t_failure window_save_settings(t_window_session& front, const std::string& path);

}  // namespace kelvane
