// The window of the batch front end: the list and folder boxes live in
// memory, messages go to the terminal, Ctrl-C is the abort key.
#pragma once

#include "batch/progress_meter.h"
#include "run/window_ui.h"

#include <string>
#include <utility>
#include <vector>

namespace kelvane {

// The public strings and vectors are the contents of the boxes: the owner fills them before a run,
// and the overrides read them when asked. After the run the owner finds the outcome in
// error_shown, name_check and rows().
class BatchWindow : public t_window_ui {
public:
    // Keeps a reference, not a copy: the settings must outlive the window, and a later change to
    // them shows in size_box_text.
    explicit BatchWindow(const t_settings& settings) : settings_(settings) {}

    std::string input_text;
    std::string output_text;
    std::vector<std::string> input_history;
    std::vector<std::string> output_history;
    std::string start_input_text;
    std::string start_output_text;
    // May be longer than the limit; naming_read cuts it when it hands it over.
    std::string name_base;
    // Off means that no progress line is drawn or wiped; the meter is still kept up to date.
    bool show_progress = false;

    // What the run reported besides its result.
    bool error_shown = false;
    // Input name and output name of each checked file, in row order.
    std::vector<std::pair<std::string, std::string>> name_check;

    // A view of the live list: inserting or clearing rows makes iterators into it invalid.
    const std::vector<t_list_row>& rows() const { return rows_; }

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
    void set_file_count_text(const std::string&) override {}
    void preview_clear() override {}
    using t_window_ui::message_box;
    // The details of a summary are the run's records, which the program
    // prints itself.
    void message_box(const std::string& text, const std::string& caption, message_icon icon,
                     const std::string& details) override;
    void set_title(const std::string&) override {}
    void set_busy_cursor(bool) override {}
    void set_window_enabled(bool) override {}
    void progress_set_range(std::int32_t upper) override;
    void progress_step() override;
    void progress_reset() override;
    bool pump_run_messages() override;
    bool pump_while_waiting() override;
    std::string size_box_text() override;
    void untick_shrink() override {}
    void untick_comment() override {}
    void naming_read(t_settings& settings) override;
    void name_check_clear() override { name_check.clear(); }
    bool name_check_insert(std::int32_t row, const std::string& input_name) override;
    bool name_check_set_output(std::int32_t row, const std::string& output_name) override;

private:
    void draw_progress() const;

    const t_settings& settings_;
    std::vector<t_list_row> rows_;
    // One tick for each entry of rows_, at the same index; whatever changes the length of one must
    // change the other.
    std::vector<bool> ticks_;
    // The number of files in the running job; 0 stands for no line on the terminal.
    std::int32_t progress_upper_ = 0;
    t_progress_meter progress_;
};

}  // namespace kelvane
