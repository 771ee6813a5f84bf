/*
 * Assembles the window around one program record and carries out what its controls ask for. Button
 * clicks and the convert key become control ids that meet in command(), which starts a run, a
 * listing or a dialog, or passes the id on to a page. Listings record their folder in
 * listed_folder_, which the convert command compares with the typed one before it runs. While
 * running_ is set, a second run and closing are refused and a second start's folder waits; after
 * the run the waiting drops come first, then that folder.
 */
#include "ui/main_window.h"

#include "run/folder_list.h"
#include "platform/paths.h"
#include "run/run.h"
#include "run/settings_file.h"
#include "ui/accessible_names.h"
#include "ui/comment_dialog.h"
#include "ui/control_ids.h"
#include "ui/controls.h"
#include "ui/drop_handler.h"
#include "ui/event_gate.h"
#include "ui/help.h"
#include "ui/input_page.h"
#include "ui/name_page.h"
#include "ui/options_page.h"
#include "ui/output_page.h"
#include "ui/preview.h"
#include "ui/preview_widget.h"
#include "ui/tab_control.h"
#include "ui/version_window.h"
#include "ui/ui_text.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

#include <utility>

namespace kelvane {

namespace {

// Children are placed by absolute pixels inside this fixed size: the tab control ends at 4 + 592 =
// 596 of 600 across, the bottom row at 506 + 21 = 527 of 536 down.
constexpr int client_width = 600;
constexpr int client_height = 536;

}  // namespace

// The settings must be loaded before this, as the pages read them while they are built. The order
// matters: the preview takes widgets of the input page, the texts are measured once all the pages
// exist, and the start-up folders need the boxes and the list.
MainWindow::MainWindow(t_program& program)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      program_(program), session_{program.settings, program.plugins, program.image,
                                  program.plan,     program.comment, program.run},
      front_{session_, program.window, *this}, help_folder_(default_help_folder())
{
    setWindowTitle("Kelvane");
    setFixedSize(client_width, client_height);
    gate_ = new EventGate(this, [this] { command(ids::convert_key); });
    auto dispatch = [this](int id) { command(id); };

    tabs_ = new TabControl(this);
    tabs_->setGeometry(4, 4, 592, 484);
    progress_bar_ = new QProgressBar(this);
    set_control_id(progress_bar_, ids::progress);
    progress_bar_->setGeometry(10, 490, 580, 10);
    progress_bar_->setTextVisible(false);
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    build_bottom_row();

    const t_folder_settings folders = load_folder_settings(program_.window.settings_path);
    input_page_ = new InputPage(tabs_, program_.settings, folders, dispatch);
    output_page_ = new OutputPage(tabs_, program_.settings, folders, dispatch);
    auto open = [this](const QUrl& url) { return open_url(url); };
    preview_ = new Preview(session_, *this, input_page_->preview(), input_page_->image_size_box(),
                           input_page_->file_list(), open);
    input_page_->preview()->on_double_click([this] { preview_->open(); });
    tabs_->add_page(ui_text("Input"), input_page_);
    tabs_->add_page(ui_text("Output"), output_page_);
    build_last_pages(folders, dispatch);
    tabs_->on_changed([this] { name_check_clear(); });
    for (int tab = 0; tab < tabs_->tab_bar()->count(); ++tab)
        widen_to_texts(tabs_->page(tab));
    widen_to_texts(this);
    name_controls(this);
    // activated is sent for the user's choice, not when code sets the text, so code that fills the
    // box has to list the folder itself, as open_input_folder does.
    connect(input_page_->folder_combo(), &QComboBox::activated, this,
            [this](int index) { list_input_folder(input_page_->folder_combo()->itemText(index).toStdString()); });

    apply_start_up_folders(folders.start_input, folders.start_output, folders.last_input, folders.last_output);
    output_page_->apply_transform_rule();
    output_page_->apply_format_rule();
    name_page_->apply_naming_rule();
    options_page_->apply_start_input_rule();
    options_page_->apply_start_output_rule();
    new DropHandler(this, [this](const std::string& path) { drop_file(path); });
}

// The base class destroys the child widgets after this body and after the window's own members,
// when the gate's callback into command() would no longer have a whole window to work on.
MainWindow::~MainWindow()
{
    // Stop filtering before the controls go.
    delete gate_;
}

void MainWindow::build_bottom_row()
{
    auto wire = [this](QAbstractButton* button, int id) {
        connect(button, &QAbstractButton::clicked, this, [this, id] { command(id); });
    };
    wire(make_push_button(this, ids::convert, ui_text("Convert"), {156, 506, 140, 21}), ids::convert);
    // Its clicks are watched by the run's pump; the dispatcher ignores it.
    make_push_button(this, ids::abort, ui_text("Stop"), {304, 506, 80, 21});
    wire(make_push_button(this, ids::quit, ui_text("Quit"), {404, 506, 80, 21}), ids::quit);
    wire(make_push_button(this, ids::help, ui_text("Help"), {492, 506, 50, 21}), ids::help);
    wire(make_push_button(this, ids::version, "Ver.", {550, 506, 40, 21}), ids::version);
    always_on_top_check_ = make_check_box(this, ids::always_on_top, ui_text("Always on top"), {20, 506, 100, 21});
    // The setting is a number, and a value other than 1 leaves the box unticked, the same test as
    // in show_centred.
    always_on_top_check_->setChecked(program_.window.always_on_top == 1);
    wire(always_on_top_check_, ids::always_on_top);
}

void MainWindow::apply_start_up_folders(const std::string& start_input, const std::string& start_output,
                                        const std::string& last_input, const std::string& last_output)
{
    const t_window_settings& window = program_.window;
    // The last folder goes before the start folder here, the other way round from this method's
    // own parameters; all are strings, so a swap would still compile. An empty result leaves the
    // box and the list as they are.
    const std::string input = start_up_folder(window.start_in_mode, last_input, start_input);
    if (!input.empty()) {
        input_page_->folder_combo()->setEditText(QString::fromStdString(input));
        list_input_folder(input);
    }
    const std::string output = start_up_folder(window.start_out_mode, last_output, start_output);
    if (!output.empty())
        output_page_->folder_combo()->setEditText(QString::fromStdString(output));
}

void MainWindow::show_centred()
{
    tabs_->tab_bar()->setCurrentIndex(0);
    // Selecting tab 0 reports no change when it is already current, so the page is shown
    // explicitly.
    tabs_->page(0)->show();
    // Changing a window flag hides a visible window, so this has to come before the showing.
    setWindowFlag(Qt::WindowStaysOnTopHint, program_.window.always_on_top == 1);
    hide();
    showNormal();
    // The work area's size alone places the window; its origin is not added.
    const QRect work = screen()->availableGeometry();
    const QSize outer = frameGeometry().size();
    // The frame counts too, so its size is taken after showing. A work area of 1920 x 1040 and an
    // outer size of 606 x 570 give (657, 235).
    move((work.width() - outer.width()) / 2, (work.height() - outer.height()) / 2);
}

void MainWindow::bring_to_front()
{
    // A minimized window still counts as visible in Qt, so this returns just for one that is
    // hidden or not yet shown.
    if (!isVisible())
        return;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

// One folder can wait at a time: a later start during the same run replaces it, while a start
// without a folder leaves it alone.
void MainWindow::second_start(const std::string& folder)
{
    bring_to_front();
    if (folder.empty())
        return;
    if (running_)
        waiting_folder_ = folder;
    else
        open_input_folder(folder);
}

void MainWindow::open_waiting_folder()
{
    // The exchange empties the waiting folder as it is taken, so it is not listed again after the
    // next run.
    if (!waiting_folder_.empty())
        open_input_folder(std::exchange(waiting_folder_, {}));
}

void MainWindow::command(int id)
{
    switch (id) {
    case ids::convert_key:
    case ids::convert: run_batch_conversion(); break;
    case ids::quit: close(); break;
    case ids::help: open_help(); break;
    case ids::version: new VersionWindow(this); break;
    case ids::always_on_top: set_always_on_top(always_on_top_check_->isChecked()); break;
    case ids::tick_all: input_page_->files().set_all_ticked(true); break;
    case ids::untick_all: input_page_->files().set_all_ticked(false); break;
    case ids::filter_bmp:
    case ids::filter_png:
    case ids::filter_jpeg:
    case ids::filter_plugin:
    case ids::filter_all: change_input_filter(id); break;
    case ids::comment_button: run_comment_dialog(); break;
    case ids::input_folder_set: choose_folder(folder_box::input); break;
    case ids::output_folder_set: choose_folder(folder_box::output); break;
    default:
        // These tests rely on the numeric order of the ids: one added inside either range goes to
        // the output page, and the rest go to page_command.
        if ((id >= ids::format_bmp && id <= ids::markers_keep_all) ||
            (id >= ids::modern_quality_display && id <= ids::avif_420))
            output_page_->command(id);
        else
            page_command(id);
        break;
    }
}

void MainWindow::open_input_folder(const std::string& folder)
{
    input_page_->folder_combo()->setEditText(QString::fromStdString(folder));
    list_input_folder(folder);
}

void MainWindow::list_input_folder(const std::string& folder)
{
    listed_folder_ = folder;
    window_list_folder(front_, folder);
}

// With /a listed and an existing /b typed, the first press lists /b and the second converts it. A
// typed text that is not a folder does not stop the run from starting.
void MainWindow::run_batch_conversion()
{
    if (running_)
        return;
    // A typed folder other than the listed one is listed first, so that the
    // run takes the files the user sees; the next press converts them.
    const std::string typed = folder_text(folder_box::input);
    if (typed != listed_folder_ && path_kind(typed) == platform::path_type::folder) {
        list_input_folder(typed);
        return;
    }
    running_ = true;
    window_start_batch(front_);
    // Cleared before the waiting work, because a conversion asked for while it is set returns at
    // once.
    running_ = false;
    convert_waiting_drops();
    open_waiting_folder();
}

// Clicking the radio that is already ticked sends its id again; the comparison keeps that from
// rebuilding the list. The new listing takes the box's present text, which can differ from the
// folder listed so far.
void MainWindow::change_input_filter(int id)
{
    const t_input_format code = InputPage::filter_code(id);
    if (code == program_.settings.input_format)
        return;
    program_.settings.input_format = code;
    output_page_->apply_transform_rule();
    list_input_folder(folder_text(folder_box::input));
}

void MainWindow::choose_folder(folder_box box)
{
    QWidget* owner = box == folder_box::input ? static_cast<QWidget*>(input_page_) : output_page_;
    const std::string folder = run_folder_chooser(owner, ui_string("Choose a folder"));
    if (folder.empty())
        return;
    // The history push also makes the folder the box's text.
    push_history(box, folder);
    if (box == folder_box::input)
        list_input_folder(folder);
}

std::string MainWindow::run_folder_chooser(QWidget* owner, const std::string& title)
{
    if (folder_chooser_)
        return folder_chooser_(owner, title);
    // Qt's own chooser, in the window's language: a desktop's chooser
    // would speak the desktop's.
    return QFileDialog::getExistingDirectory(owner, QString::fromStdString(title), {},
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog)
        .toStdString();
}

void MainWindow::set_always_on_top(bool on)
{
    program_.window.always_on_top = on ? 1 : 0;
    const bool visible = isVisible();
    const QPoint position = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag hides the window; it comes back where it was.
    if (visible) {
        // The position was read before the flag changed, and it is restored before showing so that
        // the window reappears in place.
        move(position);
        show();
    }
}

void MainWindow::run_comment_dialog()
{
    CommentDialog dialog(this, program_.comment);
    dialog.exec();
}

bool MainWindow::open_url(const QUrl& url) { return url_opener_ ? url_opener_(url) : QDesktopServices::openUrl(url); }

void MainWindow::open_help()
{
    const std::string page =
        help_pages_folder(help_folder_) + "/" + help_page(help_context(tabs_->tab_bar()->currentIndex()));
    // Without a help viewer of its own, the program says what is missing.
    if (path_kind(page) != platform::path_type::file) {
        message_box(ui_string("The help file was not found.\r\n{1}", {page}), "Error", message_icon::warning);
        return;
    }
    if (!open_url(QUrl::fromLocalFile(QString::fromStdString(page))))
        message_box(ui_string("The help could not be opened.\r\n{1}", {page}), "Error", message_icon::warning);
}

// The Quit button comes through here as well, by close(). A failed save is reported but does not
// keep the window open, and with an empty settings path nothing is saved.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (running_) {
        event->ignore();
        return;
    }
    // The shown picture goes first, as the settings save releases it.
    preview_->clear();
    if (!program_.window.settings_path.empty()) {
        const t_failure saved = window_save_settings(front_, program_.window.settings_path);
        if (saved.failed())
            message_box(ui_string("The settings could not be saved.\r\n{1}", {failure_text(saved, window_language())}),
                        "Error", message_icon::warning);
    }
    event->accept();
}

}  // namespace kelvane
