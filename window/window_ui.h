// The window as its side of a run sees it: the controls it reads a request
// and the settings from, and those it shows a run's events in. The Qt
// window and the tests' recorder implement it; the core never sees it.
#pragma once

#include "records/settings.h"
#include "run/folder_list.h"
#include "run/run_result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

enum class folder_box { input, output };
enum class message_icon { warning, error, information };

class t_window_ui {
public:
    virtual ~t_window_ui() = default;

    // Folder combo boxes: the edit text, the history push (most recent
    // first, no duplicates ignoring case, at most 8), the history items.
    virtual std::string folder_text(folder_box box) = 0;
    virtual void push_history(folder_box box, const std::string& folder) = 0;
    virtual std::vector<std::string> history(folder_box box) = 0;
    // The options page's start-up folder boxes (ISPath, OSPath).
    virtual std::string start_folder_text(folder_box box) = 0;

    // The input file list (columns: name, size, date, attributes). Rows are
    // inserted in bulk at a position, in order; the result is how many went in.
    virtual void list_clear() = 0;
    virtual std::size_t list_insert_rows(std::size_t position, const std::vector<t_list_row>& rows) = 0;
    virtual std::int32_t list_count() = 0;
    // False when the row cannot be fetched.
    virtual bool list_item(std::int32_t row, std::string& name, bool& ticked) = 0;
    virtual void set_item_ticked(std::int32_t row, bool ticked) = 0;
    virtual void set_all_ticked() = 0;
    virtual void set_file_count_text(const std::string& text) = 0;
    virtual void preview_clear() = 0;

    // details: further lines the box shows on request (Qt's detailed text);
    // empty for none.
    virtual void message_box(const std::string& text, const std::string& caption, message_icon icon,
                             const std::string& details) = 0;
    void message_box(const std::string& text, const std::string& caption, message_icon icon)
    {
        message_box(text, caption, icon, {});
    }

    // Run feedback and the run's pump (true: stop after this file; a later
    // true, a second stop, ends the files in flight).
    virtual void set_title(const std::string& title) = 0;
    virtual void set_busy_cursor(bool busy) = 0;
    // A drop keeps the main window disabled while it converts its file.
    virtual void set_window_enabled(bool enabled) = 0;
    virtual void progress_set_range(std::int32_t upper) = 0;
    // A file of a run ended, converted or not, just before its progress step.
    virtual void file_done(const t_file_record& record) { static_cast<void>(record); }
    virtual void progress_step() = 0;
    virtual void progress_reset() = 0;
    virtual bool pump_run_messages() = 0;
    // While the run waits for files being converted: painting and the stop
    // keys, as in the run's pump (true: stop starting files).
    virtual bool pump_while_waiting() = 0;

    // Values that live in controls: the shrink size box's text (the size
    // rule), unticking "縮小" and "コメント書き込み", and the naming read
    // (name base, digits, start number).
    virtual std::string size_box_text() = 0;
    virtual void untick_shrink() = 0;
    virtual void untick_comment() = 0;
    virtual void naming_read(t_settings& settings) = 0;

    // The file-name page's name-check list.
    virtual void name_check_clear() = 0;
    virtual bool name_check_insert(std::int32_t row, const std::string& input_name) = 0;
    virtual bool name_check_set_output(std::int32_t row, const std::string& output_name) = 0;
};

}  // namespace kelvane
