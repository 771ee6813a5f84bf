// A window for tests: holds the list, folder boxes and naming fields in
// memory, records every message box, title, cursor and progress call, and
// answers the run's pump from a script.
#pragma once

#include "window/window_ui.h"

#include <functional>
#include <string>
#include <vector>

namespace kelvane {

struct t_recorded_message {
    std::string text;
    std::string caption;
    message_icon icon;
    std::string details;
};

struct t_list_entry {
    t_list_row row;
    bool ticked = false;
};

class RecordingWindow : public t_window_ui {
public:
    // Settable state, as a user would leave the controls.
    std::string input_folder_text;
    std::string output_folder_text;
    std::vector<std::string> input_history;
    std::vector<std::string> output_history;
    std::string start_input_text;
    std::string start_output_text;
    std::string size_text;
    std::string name_base;
    std::uint8_t digits = 1;
    std::int32_t start_number = 0;
    bool shrink_ticked = false;
    bool comment_ticked = false;
    // Called by every pump; the answer asks the run to stop.
    std::function<bool(int pump_index)> pump_answer;
    // The same for the lighter pump while the run waits for its workers.
    std::function<bool(int waiting_pump_index)> waiting_answer;
    // List fetches fail from this row on (negative: never).
    std::int32_t failing_row = -1;

    // What the core did.
    std::vector<t_list_entry> list;
    std::string file_count_text;
    std::vector<t_recorded_message> messages;
    std::vector<std::string> titles;
    std::vector<bool> cursor_changes;
    std::vector<bool> window_enabled_changes;
    std::int32_t progress_upper = 0;
    std::int32_t progress_position = 0;
    int pumps = 0;
    int waiting_pumps = 0;
    int preview_clears = 0;
    std::vector<std::pair<std::string, std::string>> name_check;

    std::string folder_text(folder_box box) override;
    void push_history(folder_box box, const std::string& folder) override;
    std::vector<std::string> history(folder_box box) override;
    std::string start_folder_text(folder_box box) override;
    void list_clear() override;
    std::size_t list_insert_rows(std::size_t position, const std::vector<t_list_row>& rows) override;
    std::int32_t list_count() override;
    bool list_item(std::int32_t row, std::string& name, bool& ticked) override;
    void set_item_ticked(std::int32_t row, bool ticked) override;
    void set_all_ticked() override;
    void set_file_count_text(const std::string& text) override;
    void preview_clear() override;
    using t_window_ui::message_box;
    void message_box(const std::string& text, const std::string& caption, message_icon icon,
                     const std::string& details) override;
    void set_title(const std::string& title) override;
    void set_busy_cursor(bool busy) override;
    void set_window_enabled(bool enabled) override;
    void progress_set_range(std::int32_t upper) override;
    void progress_step() override;
    void progress_reset() override;
    bool pump_run_messages() override;
    bool pump_while_waiting() override;
    std::string size_box_text() override;
    void untick_shrink() override;
    void untick_comment() override;
    void naming_read(t_settings& settings) override;
    void name_check_clear() override;
    bool name_check_insert(std::int32_t row, const std::string& input_name) override;
    bool name_check_set_output(std::int32_t row, const std::string& output_name) override;

    // The file names of the list, in row order.
    std::vector<std::string> names() const;
};

}  // namespace kelvane
