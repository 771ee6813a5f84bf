// The window side of the core: what the core reads from and does to the
// controls of the main window and its pages.
#include "ui/event_gate.h"
#include "ui/input_page.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/output_page.h"
#include "ui/preview.h"
#include "ui/ui_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>

namespace kelvane {

namespace {

// Applies to each folder box by itself, both when an entry is added and when the history is read
// out.
constexpr int history_limit = 8;
const char* const stopping_title = for_catalog("Stopping...");

}  // namespace

std::string MainWindow::folder_text(folder_box box)
{
    QComboBox* combo = box == folder_box::input ? input_page_->folder_combo() : output_page_->folder_combo();
    return combo->currentText().toStdString();
}

// Moves the folder to the top of its box in the spelling given now. The old entry goes first, so a
// folder used again changes place and doesn't take up a second row.
void MainWindow::push_history(folder_box box, const std::string& folder)
{
    QComboBox* combo = box == folder_box::input ? input_page_->folder_combo() : output_page_->folder_combo();
    const QString text = QString::fromStdString(folder);
    // The same folder in other letter case counts as the same entry.
    if (const int found = combo->findText(text, Qt::MatchFixedString); found >= 0)
        combo->removeItem(found);
    combo->insertItem(0, text);
    // Qt keeps the earlier entry selected when one is inserted above it, so the new one has to be
    // selected explicitly.
    combo->setCurrentIndex(0);
    // A call adds at most one entry, so one removal is enough: with 8 entries a new folder makes
    // 9, and index 8, the oldest, goes.
    if (combo->count() > history_limit)
        combo->removeItem(history_limit);
}

// Newest first, as push_history orders them. The limit is checked again here, so a box holding
// more entries still yields at most 8.
std::vector<std::string> MainWindow::history(folder_box box)
{
    QComboBox* combo = box == folder_box::input ? input_page_->folder_combo() : output_page_->folder_combo();
    std::vector<std::string> items;
    for (int i = 0; i < combo->count() && i < history_limit; ++i)
        items.push_back(combo->itemText(i).toStdString());
    return items;
}

void MainWindow::list_clear() { input_page_->files().clear(); }

std::size_t MainWindow::list_insert_rows(std::size_t position, const std::vector<t_list_row>& rows)
{
    return input_page_->files().insert_rows(position, rows);
}

std::int32_t MainWindow::list_count() { return input_page_->files().count(); }

bool MainWindow::list_item(std::int32_t row, std::string& name, bool& ticked)
{
    return input_page_->files().item(row, name, ticked);
}

void MainWindow::set_item_ticked(std::int32_t row, bool ticked) { input_page_->files().set_ticked(row, ticked); }
void MainWindow::set_all_ticked() { input_page_->files().set_all_ticked(true); }

void MainWindow::set_file_count_text(const std::string& text)
{
    input_page_->count_box()->setText(QString::fromStdString(text));
}

void MainWindow::preview_clear() { preview_->clear(); }

void MainWindow::message_box(const std::string& text, const std::string& caption, message_icon icon,
                             const std::string& details)
{
    // A hook takes the place of the box entirely: nothing is shown and nothing waits for the user.
    if (message_hook_) {
        message_hook_(text, caption, icon, details);
        return;
    }
    QMessageBox box(this);
    fill_message_box(box, text, caption, icon, details);
    box.activateWindow();
    // Blocks in its own event loop until the user closes the box.
    box.exec();
}

void MainWindow::set_title(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void MainWindow::set_busy_cursor(bool busy)
{
    // Qt stacks override cursors, and each one set needs its own restore. Skipping a repeated
    // state keeps them paired: true, true, false sets one cursor and restores one.
    if (busy == busy_cursor_)
        return;
    busy_cursor_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MainWindow::set_window_enabled(bool enabled) { setEnabled(enabled); }

// Starts a new count for both the bar and the index the pump hook receives. With an upper value of
// 0, Qt shows a busy indicator instead of a share done.
void MainWindow::progress_set_range(std::int32_t upper)
{
    progress_bar_->setRange(0, upper);
    progress_bar_->setValue(0);
    pump_index_ = 0;
}

// Qt ignores a value above the maximum, so extra steps leave a full bar full.
void MainWindow::progress_step() { progress_bar_->setValue(progress_bar_->value() + 1); }
void MainWindow::progress_reset() { progress_bar_->setValue(0); }

// The hook runs before the events are handled and sees 0 on the first call after
// progress_set_range, then 1, 2 and so on. The result is true once a stop was heard.
bool MainWindow::pump_run_messages()
{
    if (pump_hook_)
        pump_hook_(pump_index_);
    ++pump_index_;
    return pump_and_show_stop();
}

// Leaves the hook and pump_index_ alone, so waiting doesn't shift the numbers the hook sees.
bool MainWindow::pump_while_waiting() { return pump_and_show_stop(); }

bool MainWindow::pump_and_show_stop()
{
    // The gate decides what counts as a stop; this method only shows it and passes it on. The
    // changed title stays until something sets another.
    const bool stop = gate_->pump();
    // The files in flight may take seconds: the title says at once that
    // the stop was heard.
    if (stop)
        setWindowTitle(ui_text(stopping_title));
    return stop;
}

// The text as it stands in the box; checking and converting it is left to the caller.
std::string MainWindow::size_box_text() { return output_page_->size_box()->text().toStdString(); }
// Qt emits toggled but not clicked for setChecked, so a handler connected to clicked doesn't run
// for these two.
void MainWindow::untick_shrink() { output_page_->shrink_check()->setChecked(false); }
void MainWindow::untick_comment() { output_page_->comment_check()->setChecked(false); }

}  // namespace kelvane
