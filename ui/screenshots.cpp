/*
 * Walks the main window through its tabs and saves a picture of each page, then opens the version
 * window and saves that too. The first picture that cannot be saved ends the walk with 1, and
 * those already written stay; 0 means that each was saved.
 */
#include "ui/screenshots.h"

#include "ui/control_ids.h"
#include "ui/input_page.h"
#include "ui/main_window.h"
#include "ui/tab_control.h"
#include "ui/version_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTabBar>
#include <QTableView>
#include <QThread>

namespace kelvane {

namespace {

// The picture that scripts/screenshots.sh puts into the input folder.
constexpr const char* preview_file = "夕焼け_001.bmp";

// Lets the window system map and paint the windows before grabbing them.
void settle()
{
    // 20 rounds of 20 ms wait at least 400 ms, with events handled in between.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// Without a row of that name the selection stays as it is and the pictures are still taken.
void select_preview_file(MainWindow& window)
{
    QTableView* list = window.input_page()->file_list();
    FileListModel& files = window.input_page()->files();
    for (std::int32_t row = 0; row < files.count(); ++row) {
        std::string name;
        bool ticked = false;
        if (files.item(row, name, ticked) && name == preview_file) {
            list->setCurrentIndex(files.index(row, 0));
            return;
        }
    }
}

}  // namespace

int save_screenshots(MainWindow& window, const QString& folder)
{
    select_preview_file(window);
    const struct {
        int tab;
        const char* file;
        int command;  // run on the page before it is grabbed; 0 none
    } pages[] = {
        {0, "input-page.png", 0},  {1, "output-page.png", 0},  {2, "file-name-page.png", ids::name_check},
        {3, "plugin-page.png", 0}, {4, "options-page.png", 0},
    };
    for (const auto& page : pages) {
        window.tabs()->tab_bar()->setCurrentIndex(page.tab);
        // Run after the tab change and before the wait, so the command's result is painted when
        // the page is grabbed.
        if (page.command != 0)
            window.command(page.command);
        settle();
        if (!window.grab().save(QDir(folder).filePath(page.file)))
            return 1;
    }
    window.tabs()->tab_bar()->setCurrentIndex(0);
    window.command(ids::version);
    settle();
    // The command hands back no pointer, so the window is found by its object name.
    QWidget* version = window.findChild<QWidget*>(version_window_name);
    if (version == nullptr || !version->grab().save(QDir(folder).filePath("version-window.png")))
        return 1;
    version->close();
    return 0;
}

}  // namespace kelvane
