/*
 * Builds a main window from settings text and lets a test drive it and read it back. The
 * constructor writes and loads the settings; open() then builds the window over the same program
 * record, so a test changes that record between the two. Message boxes end up in messages through
 * a hook. The access functions work on the window and need open() first.
 */
#include "tests/ui/window_fixture.h"

#include "run/settings_file.h"
#include "tests/support/bmp_fixture.h"
#include "ui/input_page.h"
#include "ui/output_page.h"

#include <QLabel>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace kelvane {

// settings_path is made from folder, which works because folder is declared before it in the
// class.
WindowFixture::WindowFixture(const std::string& settings_text) : settings_path(folder.file("kelvane.ini"))
{
    if (!settings_text.empty())
        folder.write("kelvane.ini", settings_text);
    program.window.settings_path = settings_path;
    load_settings(settings_path, program.settings, program.window);
}

MainWindow& WindowFixture::open()
{
    window_ = std::make_unique<MainWindow>(program);
    // Hooked before the window is shown, so that messages raised while showing it are recorded
    // too.
    window_->set_message_hook(
        [this](const std::string& text, const std::string& caption, message_icon icon, const std::string& details) {
            messages.push_back({text, caption, icon, details});
        });
    window_->show_centred();
    // Throwing stops the test here, before it clicks in a window that never appeared.
    if (!QTest::qWaitForWindowExposed(window_.get()))
        throw std::runtime_error("the window was not shown");
    return *window_;
}

void WindowFixture::click(int id)
{
    auto* button = control<QAbstractButton>(id);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

bool WindowFixture::enabled(int id) const { return control<QWidget>(id)->isEnabled(); }
bool WindowFixture::ticked(int id) const { return control<QAbstractButton>(id)->isChecked(); }

QWidget* WindowFixture::output_label(const QString& text) const
{
    for (QLabel* label : window_->output_page()->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    throw std::runtime_error("no label " + text.toStdString());
}

std::vector<std::string> WindowFixture::listed() const
{
    std::vector<std::string> names;
    FileListModel& files = window_->input_page()->files();
    for (std::int32_t row = 0; row < files.count(); ++row) {
        std::string name;
        bool ticked = false;
        files.item(row, name, ticked);
        names.push_back(name);
    }
    return names;
}

void write_bmp_files(const std::string& folder, const std::string& stem, int count)
{
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        // With a count of 3 the size arguments are 8, 9 and 10 by 6 and the last one 0, 1 and 2,
        // so the files differ.
        const std::vector<std::uint8_t> bytes = make_bmp24(8 + i, 6, static_cast<std::uint8_t>(i));
        std::ofstream out(folder + "/" + stem + std::to_string(i) + ".bmp", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace kelvane
