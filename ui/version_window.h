// The version window "バージョン情報" (command 240): the program's name and
// the version of the build, a notice line with the Qt version it runs on,
// and "OK" (250). The project has no web page, so there is no link. It is
// modal to the main window, which takes no input until "OK" or the close box
// closes it.
#pragma once

#include <QString>
#include <QWidget>

namespace kelvane {

// "Kelvane  version " and the version of the build.
QString version_text();
// The window's object name, by which it is found.
inline constexpr const char* version_window_name = "Kelvane_verp_class";

class VersionWindow : public QWidget {
public:
    // Opens at once, centred on the main window, and deletes itself when
    // closed.
    explicit VersionWindow(QWidget* main_window);

    // The notice line: the toolkit the program runs on.
    static QString notice_text();
};

}  // namespace kelvane
