/*
 * Connects the window's controls to the conversion code: each entry point reads the controls into
 * the settings, calls the run, drop, preview or save function, and shows the answer in the window.
 * While files are converted, t_window_events carries progress to the window and stop requests
 * back. An answer with a refusal leads to a message; otherwise a batch or drop ends in a summary
 * of counts and failures. The settings have to be read before the call, since the called functions
 * work on the same records.
 */
#include "window/window_run.h"

#include "platform/message_catalog.h"
#include "platform/paths.h"
#include "run/drop_conversion.h"
#include "run/folder_list.h"
#include "run/name_preview.h"
#include "run/settings_file.h"
#include "window/control_rules.h"

namespace kelvane {

namespace {

// The window's texts in its language (platform/message_catalog.h).
const char* const batch_title = for_catalog("Converting... (Esc stops)");
const char* const drop_title = for_catalog("Converting...");
const char* const ending_title = for_catalog("Ending the files being converted...");
// Shown as it stands, without a catalog lookup.
const char* const idle_title = "Kelvane";

std::string text(const char* english, std::initializer_list<std::string> values = {})
{
    return platform::fill(platform::catalog_text(english), values);
}

text_language language() { return platform::catalog_is_japanese() ? text_language::japanese : text_language::english; }

// A run of the list shows its progress and hears the stop keys; a drop
// keeps the window disabled while it converts its file.
enum class t_window_run_kind { list, drop };

// Lives on the stack for one run and only refers to the window, which has to outlast it. The stop
// count starts at zero with each run, so an Esc from an earlier run does not carry over.
class t_window_events : public t_run_events {
public:
    t_window_events(t_window_ui& ui, t_window_run_kind kind) : ui_(ui), kind_(kind) {}

    // Lets the batch tell a run that was refused before it began, and so left title and cursor
    // alone, from one whose display has to be put back.
    bool started() const { return started_; }

    void run_started(std::int32_t total) override
    {
        started_ = true;
        if (kind_ == t_window_run_kind::drop)
            ui_.set_window_enabled(false);
        ui_.set_title(text(kind_ == t_window_run_kind::drop ? drop_title : batch_title));
        ui_.set_busy_cursor(true);
        // The range is the total of files, and each progress call of a list run moves the bar one
        // step; a drop leaves the bar untouched.
        if (kind_ == t_window_run_kind::list)
            ui_.progress_set_range(total);
    }
    void file_done(const t_file_record& record) override { ui_.file_done(record); }
    void progress(std::int32_t, std::int32_t) override
    {
        if (kind_ == t_window_run_kind::list)
            ui_.progress_step();
    }
    bool stop_requested() override { return heard(ui_.pump_run_messages()); }
    bool stop_requested_while_waiting() override { return heard(ui_.pump_while_waiting()); }
    // As a second Ctrl-C does in kelvane-batch, a second Esc (or click)
    // ends the files still converting instead of waiting for them.
    bool stop_files_in_flight_requested() override { return stops_heard_ > 1; }

private:
    // Both kinds of stop request are counted together, and only answers of true count. The first
    // stop makes the count 1 and leaves the title; the second makes it 2, which changes the title
    // and makes stop_files_in_flight_requested true.
    bool heard(bool stop)
    {
        if (stop && ++stops_heard_ > 1)
            ui_.set_title(text(ending_title));
        return stop;
    }

    t_window_ui& ui_;
    t_window_run_kind kind_;
    bool started_ = false;
    int stops_heard_ = 0;
};

// The pattern check is read only for the name_pattern refusal. With none it returns at once, so
// callers may pass an answer without testing it first.
void show_message(t_window_ui& ui, t_refusal refusal, const t_pattern_check& pattern)
{
    switch (refusal) {
    case t_refusal::none: return;
    case t_refusal::input_folder_unset:
        ui.message_box(text("No input folder is set."), "Error", message_icon::warning);
        return;
    case t_refusal::input_folder_missing:
        ui.message_box(text("The input folder is not valid."), "Error", message_icon::error);
        return;
    case t_refusal::output_folder_unset:
        ui.message_box(text("No output folder is set."), "Error", message_icon::warning);
        return;
    case t_refusal::output_folder_missing:
        ui.message_box(text("The output folder is not valid."), "Error", message_icon::error);
        return;
    case t_refusal::no_files:
        ui.message_box(text("There are no files to convert."), "Error", message_icon::warning);
        return;
    case t_refusal::name_pattern:
        ui.message_box(text("The file name pattern cannot be used: {1}",
                            {pattern_problem_text(pattern, language() == text_language::japanese)}),
                       "Error", message_icon::warning);
        return;
    case t_refusal::no_memory: ui.message_box(text("Out of memory."), "Error", message_icon::warning); return;
    }
}

// The folders the checks accepted join their histories; a refused input
// folder empties the list.
void show_folder_checks(t_window_session& front, t_refusal refusal, const std::string& input_folder,
                        const std::string& output_folder)
{
    // An empty name means that there is no accepted folder to add, so a refused or absent one does
    // not enter the history.
    if (!input_folder.empty())
        front.ui.push_history(folder_box::input, input_folder);
    if (!output_folder.empty())
        front.ui.push_history(folder_box::output, output_folder);
    if (refusal == t_refusal::input_folder_unset || refusal == t_refusal::input_folder_missing)
        window_list_folder(front, "");
}

void show_run_end(t_window_ui& ui)
{
    ui.set_busy_cursor(false);
    ui.set_title(idle_title);
}

// The summary box's details: "name: reason" for each file that was not
// converted and "name: warning" for each converted with a warning, one a
// line; empty when every file was converted without one.
std::string failure_lines(const t_run_result& result)
{
    std::string lines;
    for (const auto& file : result.files) {
        // A failure takes precedence: a file that failed with a warning set as well gets one line,
        // with the failure's reason.
        if (file.failure.failed())
            lines += file.input + ": " + failure_text(file.failure, language()) + "\n";
        else if (file.failure.warning != t_warning::none)
            lines += file.input + ": " + warning_text(file.failure.warning, language()) + "\n";
    }
    return lines;
}

// The summary box's text: the input and output file counts.
std::string summary_text(const t_run_result& result)
{
    return text("Input files  {1}\r\n\r\nOutput files  {2}    ",
                {std::to_string(result.input_files), std::to_string(result.output_files)});
}

// The first line of a stopped run's details: that it stopped, and how many
// of its files it did not start.
std::string stop_text(const t_run_result& result)
{
    // With 10 input files of which 4 are done, the text reports 6.
    return text("Stopped. Files not started  {1}\n", {std::to_string(result.input_files - result.done_files)});
}

}  // namespace

// Collects the ticked rows in list order, with both folders as the boxes show them; checking them
// is left to the function that takes the request.
t_run_request window_request(t_window_ui& ui)
{
    t_run_request request{ui.folder_text(folder_box::input), ui.folder_text(folder_box::output), {}};
    std::string name;
    bool ticked = false;
    // A row that cannot be read ends the loop, so the names gathered up to there are kept and the
    // later rows are left out.
    for (std::int32_t row = 0; row < ui.list_count() && ui.list_item(row, name, ticked); ++row)
        if (ticked)
            request.files.push_back(name);
    return request;
}

void window_list_folder(t_window_session& front, const std::string& folder)
{
    auto& ui = front.ui;
    // The old rows and picture go first, even when no folder follows, so nothing of the previous
    // folder stays on show.
    ui.list_clear();
    ui.preview_clear();
    if (folder.empty())
        return;
    ui.list_insert_rows(0, list_folder(front.records.settings, front.records.plugins, folder));
    // Counted from the list itself after the insertion, so the number matches the rows that are
    // really there.
    ui.set_file_count_text(std::to_string(ui.list_count()));
    ui.set_all_ticked();
}

t_run_answer window_start_batch(t_window_session& front, t_convert_file convert)
{
    auto& settings = front.records.settings;
    auto& ui = front.ui;
    // These three bring the settings up to date with the controls; start_batch receives the
    // records that hold them, so a later call would miss this run.
    apply_comment_switch(settings, front.records.comment, ui);
    apply_size_rule(settings, ui);
    ui.naming_read(settings);
    t_window_events events(ui, t_window_run_kind::list);
    t_run_answer answer = start_batch(front.records, window_request(ui), events, convert);
    // Done before any message, so a refused input folder has already emptied the list when the box
    // appears.
    show_folder_checks(front, answer.refusal, answer.input_folder, answer.output_folder);
    // Tested apart from the refusal, so the progress bar, title and cursor are also put back when
    // a run is refused after it has started.
    if (events.started()) {
        ui.progress_reset();
        show_run_end(ui);
    }
    if (answer.refusal != t_refusal::none) {
        show_message(ui, answer.refusal, answer.pattern);
        return answer;
    }
    // A stopped run gets the same box; its details then begin with the count of files not started,
    // followed by the failures and warnings.
    if (!front.window.no_end_message)
        ui.message_box(summary_text(answer.result), text("Conversion finished"), message_icon::information,
                       (answer.result.stopped ? stop_text(answer.result) : std::string()) +
                           failure_lines(answer.result));
    // The converted files went into the folder on show, so its list is read again. This happens
    // after the summary and also clears the preview.
    if (settings.input_folder == settings.output_folder && settings.same_name_mode != t_same_name::dont_save)
        window_list_folder(front, settings.input_folder);
    return answer;
}

void window_drop_file(t_window_session& front, const std::string& path)
{
    auto& settings = front.records.settings;
    auto& ui = front.ui;
    apply_comment_switch(settings, front.records.comment, ui);
    apply_size_rule(settings, ui);
    t_window_events events(ui, t_window_run_kind::drop);
    const t_run_answer answer = convert_dropped_file(front.records, ui.folder_text(folder_box::output), path, events);
    // A drop has no input folder of its own, so an empty one is passed and only the output folder
    // can join its history.
    show_folder_checks(front, answer.refusal, {}, answer.output_folder);
    if (answer.refusal != t_refusal::none) {
        show_message(ui, answer.refusal, answer.pattern);
        return;
    }
    // The lossless rotation of a dropped file says so when it is no JPEG.
    if (answer.result.files.front().failure.reason == failure_reason::not_jpeg)
        ui.message_box(text("The input file is not a JPEG file."), "Error", message_icon::warning);
    ui.message_box(summary_text(answer.result), text("Done"), message_icon::information, failure_lines(answer.result));
    show_run_end(ui);
    ui.set_window_enabled(true);
}

void window_preview_names(t_window_session& front)
{
    auto& settings = front.records.settings;
    auto& ui = front.ui;
    ui.naming_read(settings);
    // In the other naming modes the size box is not read, so a name check there does not untick
    // shrinking.
    if (settings.naming_mode == t_naming::pattern)
        // Its {w} and {h} are the sizes the run's plan gives.
        apply_size_rule(settings, ui);
    const t_name_preview preview = preview_names(front.records, window_request(ui));
    show_folder_checks(front, preview.refusal, preview.input_folder, preview.output_folder);
    // A bad pattern also clears the old names. After the other refusals the rows of the last check
    // stay.
    if (preview.refusal == t_refusal::none || preview.refusal == t_refusal::name_pattern)
        ui.name_check_clear();
    show_message(ui, preview.refusal, preview.pattern);
    for (std::size_t i = 0; i < preview.rows.size(); ++i) {
        const auto row = static_cast<std::int32_t>(i);
        const auto& [input_name, output_name] = preview.rows[i];
        // A row that cannot be inserted ends the filling; the rows before it stay.
        if (!ui.name_check_insert(row, input_name))
            break;
        // An empty output name leaves that cell unset but keeps the row, and the loop goes on.
        if (!output_name.empty() && !ui.name_check_set_output(row, output_name))
            break;
    }
}

t_failure window_save_settings(t_window_session& front, const std::string& path)
{
    auto& ui = front.ui;
    // Applied before saving, so a size box with "abc" is stored as size 0 with shrinking off, and
    // the window's tick goes too.
    apply_size_rule(front.records.settings, ui);
    ui.naming_read(front.records.settings);
    t_folder_settings folders;
    folders.start_input = ui.start_folder_text(folder_box::input);
    folders.start_output = ui.start_folder_text(folder_box::output);
    folders.last_input = ui.folder_text(folder_box::input);
    folders.last_output = ui.folder_text(folder_box::output);
    const std::vector<std::string> inputs = ui.history(folder_box::input);
    const std::vector<std::string> outputs = ui.history(folder_box::output);
    // At most 8 entries of each history are saved, in the order the window gives them; with 3
    // entries, only places 0 to 2 are filled.
    for (std::size_t i = 0; i < 8 && i < inputs.size(); ++i)
        folders.input_history[i] = inputs[i];
    for (std::size_t i = 0; i < 8 && i < outputs.size(); ++i)
        folders.output_history[i] = outputs[i];
    // A failure to save is handed back to the caller; no message is shown here.
    return save_settings(front.records.settings, front.window, folders, path);
}

}  // namespace kelvane
