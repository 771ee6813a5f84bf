// A main window built the way the program builds it, from a settings file in
// a private folder, with its message boxes recorded instead of shown.
#pragma once

#include "window/window_ui.h"
#include "tests/support/temp_dir.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/program.h"

#include <QAbstractButton>

#include <memory>
#include <string>
#include <vector>

namespace kelvane {

struct t_shown_message {
    std::string text;
    std::string caption;
    message_icon icon;
    std::string details;
};

class WindowFixture {
public:
    // settings_text is the settings file's contents ("" for no file).
    explicit WindowFixture(const std::string& settings_text = {});

    // Builds and shows the window (once per fixture).
    MainWindow& open();
    MainWindow& window() { return *window_; }

    template <class Control>
    Control* control(int id) const
    {
        Control* found = find_control<Control>(window_.get(), id);
        if (found == nullptr)
            throw std::runtime_error("no control with id " + std::to_string(id));
        return found;
    }
    // A user's left click on a push button, check box or radio.
    void click(int id);
    bool enabled(int id) const;
    bool ticked(int id) const;
    // The page widget (a QLabel) showing exactly this text on the output page.
    QWidget* output_label(const QString& text) const;
    // Files listed, in row order.
    std::vector<std::string> listed() const;

    TempDir folder;
    std::string settings_path;
    t_program program;
    std::vector<t_shown_message> messages;

private:
    std::unique_ptr<MainWindow> window_;
};

// Writes count 24-bit BMP files name0.bmp ... into the folder (made when missing).
void write_bmp_files(const std::string& folder, const std::string& stem, int count);

}  // namespace kelvane
