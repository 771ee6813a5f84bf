// The version window "バージョン情報" (command 240): the program's name and
// version, a notice line with the Qt version it runs on, a link label that
// opens the web page, and "OK" (250). It is modal to the main window, which
// takes no input until "OK" or the close box closes it.
#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

namespace kelvane {

inline constexpr const char* version_text = "Kelvane  version 1.31";
// The window's object name, by which it is found.
inline constexpr const char* version_window_name = "Kelvane_verp_class";
inline constexpr const char* web_page = "https://kelvane.example/";

class VersionWindow : public QWidget {
public:
    // Opens at once, centred on the main window, and deletes itself when
    // closed. open_url asks the desktop to open the web page.
    VersionWindow(QWidget* main_window, std::function<bool(const QUrl&)> open_url);

    // The notice line: the toolkit the program runs on.
    static QString notice_text();
};

}  // namespace kelvane
