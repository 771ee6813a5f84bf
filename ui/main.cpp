// kelvane: the window program. Start-up in order: the settings path, the
// single-instance rule, the settings, the main window with its pages, then
// the event loop; closing the window saves the settings.
#include "formats/spi.h"
#include "platform/file_system.h"
#include "platform/message_catalog.h"
#include "run/settings_file.h"
#include "ui/accessible_names.h"
#include "ui/command_line.h"
#include "ui/gui_style.h"
#include "ui/help.h"
#include "ui/main_window.h"
#include "ui/qt_texts.h"
#include "ui/screenshots.h"
#include "ui/single_instance.h"
#include "ui/ui_text.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace kelvane {

namespace {

const char* const no_display_message =
    for_catalog("cannot open the window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set). "
                "Use kelvane-batch on the command line.");

// Qt's messages while it opens the display: held back, and when one is
// fatal the program ends with one line naming the first, not with an abort.
QStringList start_up_warnings;

void start_up_messages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    start_up_warnings.append(message.simplified());
    if (type != QtFatalMsg)
        return;
    // Qt has set the locale from the environment by now, which a C locale
    // makes the catalog's: the catalog again, in the window's language.
    platform::open_message_catalog(platform::catalog_language::window);
    const std::string first = start_up_warnings.front().toLocal8Bit().toStdString();
    std::fprintf(stderr, "kelvane: %s\n", ui_string("cannot open the window: {1}", {first}).c_str());
    std::_Exit(1);
}

}  // namespace

int window_main(int argc, char** argv)
{
    // The window's language, for the answers that need no window too.
    platform::open_message_catalog(platform::catalog_language::window);
    // The options that need no window come before Qt.
    std::string error;
    auto arguments = parse_window_arguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (arguments && (arguments->help || arguments->version)) {
        std::fputs(arguments->version ? "kelvane " KELVANE_VERSION "\n"
                                      : window_usage(default_help_folder(), spi_program_folder()).c_str(),
                   stdout);
        return 0;
    }
    if (!display_available()) {
        std::fprintf(stderr, "kelvane: %s\n", ui_string(no_display_message).c_str());
        return 1;
    }
    QtMessageHandler previous_handler = qInstallMessageHandler(start_up_messages);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous_handler);
    for (const QString& warning : start_up_warnings)
        qWarning("%s", qPrintable(warning));
    // Qt has set the locale from the environment: the catalog again, in
    // the same language; the failure reasons follow it.
    platform::open_message_catalog(platform::catalog_language::window);
    install_qt_texts(application);
    install_accessible_roles();
    // Qt has taken its own options out of argv.
    arguments = parse_window_arguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!arguments) {
        std::fprintf(stderr, "kelvane: %s\n", error.c_str());
        return 2;
    }
    t_program program;
    program.window.settings_path = make_settings_path();

    SingleInstance instance;
    // The running window lists this start's folder: as a path of its own,
    // as the two started in different folders.
    const std::string& folder = arguments->input_folder;
    if (instance.ask_running_instance(folder.empty() ? folder : platform::real_path(folder)))
        return 0;

    const t_failure settings_refused = load_settings(program.window.settings_path, program.settings, program.window);
    // The shipped plug-ins come after those of the user's folder.
    program.plugins.program_folder = spi_program_folder();
    apply_gui_style(application);
    QIcon icon;
    icon.addFile(QStringLiteral(":/kelvane-16.xpm"));
    icon.addFile(QStringLiteral(":/kelvane-32.xpm"));
    QApplication::setWindowIcon(icon);

    MainWindow window(program);
    if (!arguments->input_folder.empty())
        window.open_input_folder(arguments->input_folder);
    instance.listen([&window](const std::string& folder) { window.second_start(folder); });
    window.show_centred();
    if (settings_refused.failed())
        window.message_box(failure_text(settings_refused, window_language()), "Error", message_icon::warning);

    if (const QString folder = qEnvironmentVariable("KELVANE_SCREENSHOTS"); !folder.isEmpty())
        return save_screenshots(window, folder);
    return application.exec();
}

}  // namespace kelvane

int main(int argc, char** argv)
{
    // Every failure is a message and an exit status, never an abort.
    try {
        return kelvane::window_main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("kelvane: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvane: %s\n", error.what());
    }
    return 2;
}
