/*
 * Stands in for a real window, so that code written against t_window_ui can run on a terminal. The
 * list is kept as rows and ticks side by side, the folder boxes as plain strings chosen by
 * folder_box, and the name check as pairs filled in two steps, input name first. Errors go to
 * standard error, known ones in the user's language. The progress calls work in order: the range
 * first, then steps, then the reset that wipes the line.
 */
#include "batch/batch_window.h"

#include "batch/messages.h"
#include "run/folder_history.h"

#include "platform/terminal.h"

#include <algorithm>
#include <cstdio>

namespace kelvane {

namespace {

// A message box's text as terminal lines: its CR LF pairs become line ends
// and the padding after the last number goes.
std::string as_lines(std::string text)
{
    // A run of CR LF pairs gives one line end, and one more is added at the end: "A\r\n\r\nB  "
    // becomes "A\nB\n". A CR without LF is copied as it is.
    std::string lines;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "\r\n") == 0) {
            ++at;
            if (lines.empty() || lines.back() != '\n')
                lines += '\n';
        } else {
            lines += text[at];
        }
    }
    // Goes over spaces at the very end only; those before an inner line end stay.
    while (!lines.empty() && lines.back() == ' ')
        lines.pop_back();
    return lines + "\n";
}

// The core's message texts in the batch's own words; {1} the folder.
struct t_core_message {
    const char* text;
    const char* english;
};
// The first column is compared with the whole message, so it must match the core's text byte for
// byte. A message that matches no entry is printed untranslated under its caption.
const t_core_message core_messages[] = {
    {"入力元フォルダが設定されていません。", for_catalog("no input folder given")},
    {"出力先フォルダが設定されていません。", for_catalog("no output folder given")},
    {"入力元フォルダが無効です。", for_catalog("{1}: the input folder is not a folder")},
    {"出力先フォルダが無効です。", for_catalog("{1}: the output folder is not a folder")},
    {"対象ファイルがありません。", for_catalog("{1}: no files to convert")},
    {"メモリ不足です。", for_catalog("out of memory")},
    {"入力ファイルがJPEGではありません。", for_catalog("an input file is not a JPEG (lossless JPEG rotation)")},
};

}  // namespace

std::string BatchWindow::folder_text(folder_box box) { return box == folder_box::input ? input_text : output_text; }

void BatchWindow::push_history(folder_box box, const std::string& folder)
{
    push_folder_history(box == folder_box::input ? input_history : output_history, folder);
}

std::vector<std::string> BatchWindow::history(folder_box box)
{
    return box == folder_box::input ? input_history : output_history;
}

std::string BatchWindow::start_folder_text(folder_box box)
{
    return box == folder_box::input ? start_input_text : start_output_text;
}

void BatchWindow::list_clear()
{
    rows_.clear();
    ticks_.clear();
}

// A position past the end appends. Returns how many rows went in, which is all of them.
std::size_t BatchWindow::list_insert_rows(std::size_t position, const std::vector<t_list_row>& rows)
{
    position = std::min(position, rows_.size());
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(position), rows.begin(), rows.end());
    // The new rows start unticked, and go in at the same place as in rows_: both vectors share one
    // index and must keep the same length.
    ticks_.insert(ticks_.begin() + static_cast<std::ptrdiff_t>(position), rows.size(), false);
    return rows.size();
}

std::int32_t BatchWindow::list_count() { return static_cast<std::int32_t>(rows_.size()); }

// For a row outside the list the result is false, and name and ticked keep what they held.
bool BatchWindow::list_item(std::int32_t row, std::string& name, bool& ticked)
{
    if (row < 0 || row >= list_count())
        return false;
    name = rows_[static_cast<std::size_t>(row)].name;
    ticked = ticks_[static_cast<std::size_t>(row)];
    return true;
}

void BatchWindow::set_item_ticked(std::int32_t row, bool ticked)
{
    if (row >= 0 && row < list_count())
        ticks_[static_cast<std::size_t>(row)] = ticked;
}

void BatchWindow::set_all_ticked() { std::fill(ticks_.begin(), ticks_.end(), true); }

void BatchWindow::message_box(const std::string& text, const std::string& caption, message_icon icon,
                              const std::string&)
{
    if (icon == message_icon::information) {
        // The program prints the summary of all its runs, in the user's language.
        return;
    }
    // Set for warnings as well as errors, since everything but information gets here, and before
    // the text is looked up, so it holds for unknown messages too.
    error_shown = true;
    for (const auto& message : core_messages) {
        if (text == message.text) {
            // The first word of the core's text tells which folder fills {1}: the two output
            // messages take output_text, the others input_text, the missing files message among
            // them.
            const std::string& folder = text.starts_with("出力") ? output_text : input_text;
            std::fprintf(stderr, "kelvane-batch: %s\n", fill(translate(message.english), {folder}).c_str());
            return;
        }
    }
    std::fprintf(stderr, "kelvane-batch: %s: %s", caption.c_str(), as_lines(text).c_str());
}

void BatchWindow::progress_set_range(std::int32_t upper)
{
    // Must come before the steps: with the range at 0 draw_progress shows nothing.
    progress_upper_ = upper;
    progress_.start(upper, t_progress_meter::t_clock::now());
    draw_progress();
}

void BatchWindow::progress_step()
{
    progress_.file_done(t_progress_meter::t_clock::now());
    draw_progress();
}

void BatchWindow::progress_reset()
{
    // Tests the range before it is cleared below; a second reset therefore prints nothing.
    if (show_progress && progress_upper_ > 0)
        std::fputs("\r\033[K", stderr);
    progress_upper_ = 0;
}

void BatchWindow::draw_progress() const
{
    if (!show_progress || progress_upper_ <= 0)
        return;
    // The line shortens as the time left does: clear what is left of the last.
    std::fprintf(stderr, "\r%s\033[K", progress_.line(t_progress_meter::t_clock::now()).c_str());
    std::fflush(stderr);
}

bool BatchWindow::pump_run_messages() { return platform::interrupt_requested(); }

// Waiting for files in flight heeds the same first interrupt as the run between files.
bool BatchWindow::pump_while_waiting() { return pump_run_messages(); }

// The size box shows the stored size; it holds at most 4 characters.
std::string BatchWindow::size_box_text() { return std::to_string(settings_.shrink_size).substr(0, 4); }

void BatchWindow::naming_read(t_settings& settings) { settings.name_base = name_base.substr(0, name_base_limit); }

bool BatchWindow::name_check_insert(std::int32_t row, const std::string& input_name)
{
    // Rows can only be added at the end, in order: with 2 rows present just row 2 is taken. The
    // output name stays empty until name_check_set_output fills it.
    if (row != static_cast<std::int32_t>(name_check.size()))
        return false;
    name_check.emplace_back(input_name, "");
    return true;
}

bool BatchWindow::name_check_set_output(std::int32_t row, const std::string& output_name)
{
    // The row must have been inserted before; an unknown one changes nothing.
    if (row < 0 || row >= static_cast<std::int32_t>(name_check.size()))
        return false;
    name_check[static_cast<std::size_t>(row)].second = output_name;
    return true;
}

}  // namespace kelvane
