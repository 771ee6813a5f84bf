// The file-name, plug-in and options pages in the main window: their
// commands, the naming read, the name check and the start-up folder boxes,
// and the file drop.
#include "run/folder_list.h"
#include "ui/control_ids.h"
#include "ui/main_window.h"
#include "ui/name_page.h"
#include "ui/options_page.h"
#include "ui/plugin_page.h"
#include "ui/tab_control.h"
#include "ui/ui_text.h"

namespace kelvane {

// Each page takes tabs_ as its Qt parent. The forwarding methods below use these pointers
// unchecked, so this must run before a command, a naming read or a name check arrives.
void MainWindow::build_last_pages(const t_folder_settings& folders, const std::function<void(int)>& dispatch)
{
    name_page_ = new NamePage(tabs_, program_.settings, dispatch);
    plugin_page_ = new PluginPage(tabs_, program_.settings, program_.plugins, dispatch);
    options_page_ = new OptionsPage(tabs_, program_.window, program_.settings, folders, dispatch);
    tabs_->add_page(ui_text("File names"), name_page_);
    tabs_->add_page(ui_text("Plug-ins"), plugin_page_);
    tabs_->add_page(ui_text("Options"), options_page_);
}

// Radios and the end-message box go back to the page that holds them, which stores the choice in
// its settings. Buttons that need a folder dialog or the core are handled here. An id without a
// case does nothing.
void MainWindow::page_command(int id)
{
    switch (id) {
    case ids::name_from_input:
    case ids::name_numbered:
    case ids::name_by_pattern:
    case ids::same_name_dont_save:
    case ids::same_name_overwrite:
    case ids::same_name_another:
    case ids::same_name_only_newer: name_page_->command(id); break;
    case ids::name_check: window_preview_names(front_); break;
    case ids::plugin_folder_set: choose_plugin_folder(); break;
    case ids::plugin_folder_clear: clear_plugin_folder(); break;
    case ids::start_in_folder_set: choose_start_folder(folder_box::input); break;
    case ids::start_out_folder_set: choose_start_folder(folder_box::output); break;
    case ids::start_in_none:
    case ids::start_in_last:
    case ids::start_in_given:
    case ids::start_out_none:
    case ids::start_out_last:
    case ids::start_out_given:
    case ids::no_end_message: options_page_->command(id); break;
    default: break;
    }
}

void MainWindow::choose_plugin_folder()
{
    const std::string folder = run_folder_chooser(plugin_page_, ui_string("Plug-in folder"));
    // An empty result ends the command before the page and the input list are touched.
    if (folder.empty())
        return;
    plugin_page_->set_folder(folder);
    // Files of the new plug-in formats join the list.
    list_input_folder(folder_text(folder_box::input));
}

void MainWindow::clear_plugin_folder()
{
    plugin_page_->clear_folder();
    list_input_folder("");
}

// Only the page's box changes here. The chosen folder stays there until start_folder_text reads it
// back.
void MainWindow::choose_start_folder(folder_box box)
{
    const std::string folder = run_folder_chooser(options_page_, ui_string("Choose a folder"));
    if (!folder.empty())
        options_page_->set_start_folder(box, folder);
}

void MainWindow::drop_file(const std::string& path)
{
    // A drop that came while a run works waits for its end, in the order
    // the drops came.
    if (running_) {
        // Reached when a drop arrives while window_drop_file below is still at work.
        waiting_drops_.push_back(path);
        return;
    }
    // Set before the window is raised and the file handled, so a drop arriving from here on is
    // queued and doesn't start a second run inside the first.
    running_ = true;
    raise();
    activateWindow();
    window_drop_file(front_, path);
    running_ = false;
    open_waiting_folder();
}

// Call it only with running_ false: otherwise drop_file puts each path back in the queue and the
// loop never ends. Drops that arrive during one of these runs join the end and are taken by the
// same loop.
void MainWindow::convert_waiting_drops()
{
    while (!waiting_drops_.empty()) {
        const std::string path = waiting_drops_.front();
        waiting_drops_.pop_front();
        drop_file(path);
    }
}

std::string MainWindow::start_folder_text(folder_box box) { return options_page_->start_folder(box); }

void MainWindow::set_colour_chooser(std::function<std::optional<QColor>(QWidget* owner, QColor current)> chooser)
{
    options_page_->set_colour_chooser(std::move(chooser));
}
// Fills the caller's record, which need not be the one the page was built with.
void MainWindow::naming_read(t_settings& settings) { name_page_->naming_read(settings); }
void MainWindow::name_check_clear() { name_page_->name_check_clear(); }

// A row must be inserted before its output name can be set. In an empty list, row 0 is accepted
// and row 1 gives false.
bool MainWindow::name_check_insert(std::int32_t row, const std::string& input_name)
{
    return name_page_->name_check_insert(row, input_name);
}

bool MainWindow::name_check_set_output(std::int32_t row, const std::string& output_name)
{
    return name_page_->name_check_set_output(row, output_name);
}

}  // namespace kelvane
