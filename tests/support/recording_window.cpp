/*
 * Plays the window's part with plain members in place of controls: a test sets the fields, runs
 * the core code against the t_window_ui interface, then looks at what the fields and lists hold.
 * Calls that change a control's state overwrite the matching field, while messages, titles, cursor
 * and enabled changes are appended, so their whole sequence can be checked. The two pumps pass
 * control back to the test in the middle of a run.
 */
#include "tests/support/recording_window.h"

#include "run/folder_history.h"

#include <algorithm>

namespace kelvane {

std::string RecordingWindow::folder_text(folder_box box)
{
    return box == folder_box::input ? input_folder_text : output_folder_text;
}

void RecordingWindow::push_history(folder_box box, const std::string& folder)
{
    // Choosing a folder updates both the box's history and its shown text, so a later folder_text
    // returns the new folder.
    push_folder_history(box == folder_box::input ? input_history : output_history, folder);
    (box == folder_box::input ? input_folder_text : output_folder_text) = folder;
}

std::vector<std::string> RecordingWindow::history(folder_box box)
{
    return box == folder_box::input ? input_history : output_history;
}

std::string RecordingWindow::start_folder_text(folder_box box)
{
    return box == folder_box::input ? start_input_text : start_output_text;
}

void RecordingWindow::list_clear() { list.clear(); }

std::size_t RecordingWindow::list_insert_rows(std::size_t position, const std::vector<t_list_row>& rows)
{
    // A position past the end appends: with 2 rows listed, position 9 becomes 2. New rows start
    // unticked, and rows from the position on move down.
    position = std::min(position, list.size());
    std::vector<t_list_entry> entries;
    for (const auto& row : rows)
        entries.push_back({row, false});
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), entries.begin(), entries.end());
    return rows.size();
}

std::int32_t RecordingWindow::list_count() { return static_cast<std::int32_t>(list.size()); }

bool RecordingWindow::list_item(std::int32_t row, std::string& name, bool& ticked)
{
    // With failing_row 2 in a list of 4, rows 0 and 1 can be read while 2 and 3 fail, though
    // list_count still reports 4. On false, name and ticked keep the caller's values.
    if (row < 0 || row >= list_count() || (failing_row >= 0 && row >= failing_row))
        return false;
    name = list[static_cast<std::size_t>(row)].row.name;
    ticked = list[static_cast<std::size_t>(row)].ticked;
    return true;
}

void RecordingWindow::set_item_ticked(std::int32_t row, bool ticked)
{
    // A row outside the list is ignored, and failing_row plays no part here: it affects fetches,
    // not ticks.
    if (row >= 0 && row < list_count())
        list[static_cast<std::size_t>(row)].ticked = ticked;
}

void RecordingWindow::set_all_ticked()
{
    for (auto& entry : list)
        entry.ticked = true;
}

void RecordingWindow::set_file_count_text(const std::string& text) { file_count_text = text; }
void RecordingWindow::preview_clear() { ++preview_clears; }

void RecordingWindow::message_box(const std::string& text, const std::string& caption, message_icon icon,
                                  const std::string& details)
{
    messages.push_back({text, caption, icon, details});
}

void RecordingWindow::set_title(const std::string& title) { titles.push_back(title); }
void RecordingWindow::set_busy_cursor(bool busy) { cursor_changes.push_back(busy); }
void RecordingWindow::set_window_enabled(bool enabled) { window_enabled_changes.push_back(enabled); }

void RecordingWindow::progress_set_range(std::int32_t upper)
{
    // A new range also starts the position from 0, whereas progress_reset keeps the upper limit,
    // so a test can still read it after the run.
    progress_upper = upper;
    progress_position = 0;
}

void RecordingWindow::progress_step() { ++progress_position; }
void RecordingWindow::progress_reset() { progress_position = 0; }

bool RecordingWindow::pump_run_messages()
{
    // The script gets the number of earlier pumps, so the first call passes 0. Pumps are counted
    // even without a script, and the answer is then false: go on.
    int index = pumps++;
    return pump_answer ? pump_answer(index) : false;
}

bool RecordingWindow::pump_while_waiting()
{
    // Counted apart from pump_run_messages, so a script for one kind of pump is not shifted by
    // calls of the other.
    int index = waiting_pumps++;
    return waiting_answer ? waiting_answer(index) : false;
}

std::string RecordingWindow::size_box_text() { return size_text; }
void RecordingWindow::untick_shrink() { shrink_ticked = false; }
void RecordingWindow::untick_comment() { comment_ticked = false; }

void RecordingWindow::naming_read(t_settings& settings)
{
    // Just the three naming fields are filled in; the rest of the settings stay as the caller had
    // them.
    settings.name_base = name_base;
    settings.name_digits = digits;
    settings.name_start = start_number;
}

void RecordingWindow::name_check_clear() { name_check.clear(); }

bool RecordingWindow::name_check_insert(std::int32_t row, const std::string& input_name)
{
    // Rows must arrive in order without gaps: with 2 rows present, only row 2 is accepted. A
    // repeated or skipped row returns false and adds nothing.
    if (row != static_cast<std::int32_t>(name_check.size()))
        return false;
    name_check.emplace_back(input_name, "");
    return true;
}

bool RecordingWindow::name_check_set_output(std::int32_t row, const std::string& output_name)
{
    // The row must have been inserted first; until this call its output name is the empty string.
    if (row < 0 || row >= static_cast<std::int32_t>(name_check.size()))
        return false;
    name_check[static_cast<std::size_t>(row)].second = output_name;
    return true;
}

std::vector<std::string> RecordingWindow::names() const
{
    // Read straight from the list, ticked or not, so failing_row does not shorten the result.
    std::vector<std::string> result;
    for (const auto& entry : list)
        result.push_back(entry.row.name);
    return result;
}

}  // namespace kelvane
