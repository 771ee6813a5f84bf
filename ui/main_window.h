// The main window "Kelvane": the tab control with the five pages, the
// progress bar and the bottom row, the command dispatcher by control id, and
// the window's controls as its side of a run reads and shows them
// (t_window_ui, window/window_run.h): the core never reaches them.
#pragma once

#include "run/session.h"
#include "run/settings_file.h"
#include "window/window_run.h"
#include "ui/program.h"

#include <QColor>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace kelvane {

class EventGate;
class InputPage;
class NamePage;
class OptionsPage;
class OutputPage;
class PluginPage;
class Preview;
class TabControl;

class MainWindow : public QWidget, public t_window_ui {
public:
    // Builds every page from the loaded settings and the folder keys of the
    // settings file, applies the start-up folders (listing the input one)
    // and the enable rules. The window is not shown yet.
    explicit MainWindow(t_program& program);
    ~MainWindow() override;

    // Shows the input page and the window in its normal state, centred on
    // the work area, above other windows when "Top" is 1.
    void show_centred();
    // A second start's request: restore the window and bring it forward.
    void bring_to_front();
    // A second start: the window forward, and its folder (when it named
    // one) listed, after the run when one is going.
    void second_start(const std::string& folder);
    // The folder of the command line: the input folder box's text, listed.
    void open_input_folder(const std::string& folder);
    // The command dispatcher: every control's id ends here.
    void command(int id);

    t_session& session() { return session_; }
    t_window_session& front() { return front_; }
    InputPage* input_page() const { return input_page_; }
    OutputPage* output_page() const { return output_page_; }
    TabControl* tabs() const { return tabs_; }

    // Tests replace the modal message boxes by a recorder, and look into the
    // run's pump as it starts processing (pump index 0 follows the first file).
    using t_message_hook = std::function<void(const std::string& text, const std::string& caption, message_icon,
                                              const std::string& details)>;
    void set_message_hook(t_message_hook hook) { message_hook_ = std::move(hook); }
    void set_pump_hook(std::function<void(int pump_index)> hook) { pump_hook_ = std::move(hook); }
    // The folder chooser behind the "設定" buttons: a folder, or "" when
    // cancelled. Tests answer in place of the dialog.
    using t_folder_chooser = std::function<std::string(QWidget* owner, const std::string& title)>;
    void set_folder_chooser(t_folder_chooser chooser) { folder_chooser_ = std::move(chooser); }
    // The colour chooser of the options page's "背景色..." button.
    void set_colour_chooser(std::function<std::optional<QColor>(QWidget* owner, QColor current)> chooser);
    // Opening a file or web page with the desktop's handler (xdg-open);
    // false when it could not. Tests record the URL instead.
    using t_url_opener = std::function<bool(const QUrl& url)>;
    void set_url_opener(t_url_opener opener) { url_opener_ = std::move(opener); }
    // The folder of the help pages; beside the program unless a test says.
    void set_help_folder(std::string folder) { help_folder_ = std::move(folder); }
    Preview* preview() const { return preview_; }

    // t_window_ui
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_bottom_row();
    void apply_start_up_folders(const std::string& start_input, const std::string& start_output,
                                const std::string& last_input, const std::string& last_output);
    void change_input_filter(int id);
    void set_always_on_top(bool on);
    void run_comment_dialog();
    void choose_folder(folder_box box);
    std::string run_folder_chooser(QWidget* owner, const std::string& title);
    // The file-name, plug-in and options pages (main_window_pages.cpp).
    void build_last_pages(const t_folder_settings& folders, const std::function<void(int)>& dispatch);
    void page_command(int id);
    void choose_plugin_folder();
    void clear_plugin_folder();
    void choose_start_folder(folder_box box);
    void drop_file(const std::string& path);
    void convert_waiting_drops();
    void open_waiting_folder();
    void run_batch_conversion();
    // Every listing of the window goes through here, so that the window
    // knows which folder the list shows.
    void list_input_folder(const std::string& folder);
    bool pump_and_show_stop();
    bool open_url(const QUrl& url);
    void open_help();

    t_program& program_;
    t_session session_;
    t_window_session front_;
    EventGate* gate_ = nullptr;
    TabControl* tabs_ = nullptr;
    InputPage* input_page_ = nullptr;
    OutputPage* output_page_ = nullptr;
    NamePage* name_page_ = nullptr;
    PluginPage* plugin_page_ = nullptr;
    OptionsPage* options_page_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QCheckBox* always_on_top_check_ = nullptr;
    Preview* preview_ = nullptr;

    bool running_ = false;
    std::string listed_folder_;  // the folder the file list shows
    std::deque<std::string> waiting_drops_;  // dropped during a run, in order
    std::string waiting_folder_;  // named by a second start during a run
    bool busy_cursor_ = false;
    int pump_index_ = 0;
    t_message_hook message_hook_;
    std::function<void(int)> pump_hook_;
    t_folder_chooser folder_chooser_;
    t_url_opener url_opener_;
    std::string help_folder_;
};

}  // namespace kelvane
