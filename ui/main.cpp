// kelvane: the window program. Start-up in order: the settings path, the
// single-instance rule, the settings, the main window with its pages, then
// the event loop; closing the window saves the settings.
#include "formats/spi.h"
#include "run/settings.h"
#include "ui/gui_style.h"
#include "ui/main_window.h"
#include "ui/screenshots.h"
#include "ui/single_instance.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <exception>
#include <new>

namespace kelvane {

int window_main(int argc, char** argv)
{
    QApplication application(argc, argv);
    t_program program;
    program.window.settings_path = make_settings_path();

    SingleInstance instance;
    if (instance.ask_running_instance())
        return 0;

    const t_failure settings_refused = load_settings(program.window.settings_path, program.settings, program.window);
    // The shipped plug-ins come after those of the user's folder.
    program.settings.plugin_names.program_folder = spi_program_folder();
    apply_gui_style(application);
    QIcon icon;
    icon.addFile(QStringLiteral(":/kelvane-16.xpm"));
    icon.addFile(QStringLiteral(":/kelvane-32.xpm"));
    QApplication::setWindowIcon(icon);

    MainWindow window(program);
    instance.listen([&window] { window.bring_to_front(); });
    window.show_centred();
    if (settings_refused.failed())
        window.message_box(failure_text(settings_refused, text_language::japanese), "Error", message_icon::warning);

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
