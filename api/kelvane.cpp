#include "api/kelvane.h"

#include "formats/spi.h"
#include "platform/paths.h"
#include "run/folder_list.h"
#include "run/run.h"
#include "run/session.h"
#include "run/settings_file.h"
#include "run/window_ui.h"

#include <algorithm>

namespace kelvane {

namespace {

// The run's window for a request: the list and folders in memory, the
// progress and the stop key handed to the caller's events, nothing shown.
class t_request_window : public t_window_ui {
public:
    t_request_window(const t_request& request, t_run_events& events) : request_(request), events_(events) {}

    std::string folder_text(folder_box box) override
    {
        return box == folder_box::input ? request_.input_folder : request_.output_folder;
    }
    void push_history(folder_box, const std::string&) override {}
    std::vector<std::string> history(folder_box) override { return {}; }
    std::string start_folder_text(folder_box) override { return {}; }
    void list_clear() override { rows_.clear(); }
    std::size_t list_insert_rows(std::size_t position, const std::vector<t_list_row>& rows) override
    {
        position = std::min(position, rows_.size());
        std::vector<std::string> names;
        for (const auto& row : rows)
            names.push_back(row.name);
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(position), names.begin(), names.end());
        return rows.size();
    }
    std::int32_t list_count() override { return static_cast<std::int32_t>(rows_.size()); }
    bool list_item(std::int32_t row, std::string& name, bool& ticked) override
    {
        if (row < 0 || row >= list_count())
            return false;
        name = rows_[static_cast<std::size_t>(row)];
        ticked = true;
        return true;
    }
    void set_item_ticked(std::int32_t, bool) override {}
    void set_all_ticked() override {}
    void set_file_count_text(const std::string&) override {}
    void preview_clear() override {}
    using t_window_ui::message_box;
    // The folders are checked before the run; the summary is the answer.
    void message_box(const std::string&, const std::string&, message_icon, const std::string&) override {}
    void set_title(const std::string&) override {}
    void set_busy_cursor(bool) override {}
    void set_window_enabled(bool) override {}
    void progress_set_range(std::int32_t upper) override
    {
        total_ = upper;
        done_ = 0;
    }
    void file_done(const t_file_record& record) override { events_.file_done(record); }
    void progress_step() override { events_.progress(++done_, total_); }
    void progress_reset() override {}
    bool pump_run_messages() override { return events_.stop_requested(); }
    bool pump_while_waiting() override { return events_.stop_requested(); }
    // The size box holds at most 4 characters.
    std::string size_box_text() override { return std::to_string(request_.settings.shrink_size).substr(0, 4); }
    void untick_shrink() override {}
    void untick_comment() override {}
    void naming_read(t_settings& settings) override
    {
        settings.name_base = request_.settings.name_base.substr(0, name_base_limit);
    }
    void name_check_clear() override {}
    bool name_check_insert(std::int32_t, const std::string&) override { return false; }
    bool name_check_set_output(std::int32_t, const std::string&) override { return false; }

private:
    const t_request& request_;
    t_run_events& events_;
    std::vector<std::string> rows_;
    std::int32_t total_ = 0;
    std::int32_t done_ = 0;
};

}  // namespace

t_settings default_settings()
{
    t_settings settings;
    t_window_settings window;
    // A path no file can have: every key takes its default.
    load_settings("", settings, window);
    return settings;
}

t_failure read_settings_file(const std::string& path, t_settings& settings)
{
    t_window_settings window;
    return load_settings(path, settings, window);
}

t_answer convert_files(const t_request& request, t_run_events& events)
{
    t_answer answer;
    if (path_kind(request.input_folder) != platform::path_type::folder) {
        answer.refusal = t_refusal::input_folder_missing;
        return answer;
    }
    if (path_kind(request.output_folder) != platform::path_type::folder) {
        answer.refusal = t_refusal::output_folder_missing;
        return answer;
    }
    t_settings settings = request.settings;
    if (settings.plugin_names.program_folder.empty())
        settings.plugin_names.program_folder = spi_program_folder();
    t_image image;
    t_plan plan;
    t_window_settings window;
    window.no_end_message = 1;
    t_run_state run;
    std::string comment = request.comment.substr(0, 31999);
    t_request_window ui(request, events);
    t_session session{settings, image, plan, window, comment, ui, run};
    if (request.files.empty()) {
        list_folder(session, request.input_folder);
    } else {
        std::vector<t_list_row> rows;
        for (const auto& name : request.files)
            rows.push_back({name, {}, {}, {}});
        ui.list_insert_rows(0, rows);
    }
    if (ui.list_count() == 0) {
        answer.refusal = t_refusal::no_files;
        return answer;
    }
    std::optional<t_run_result> result = start_batch(session);
    release_image(image);
    if (!result)
        answer.refusal = t_refusal::no_files;
    else
        answer.result = std::move(*result);
    return answer;
}

}  // namespace kelvane
