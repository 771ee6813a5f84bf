#include "ui/screenshots.h"

#include "ui/control_ids.h"
#include "ui/main_window.h"
#include "ui/tab_control.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTabBar>
#include <QThread>

int save_screenshots(MainWindow& window, const QString& folder)
{
    const struct {
        int tab;
        const char* file;
        int command;  // run on the page before it is grabbed; 0 none
    } pages[] = {
        {0, "input-page.png", 0},
        {1, "output-page.png", 0},
        {2, "file-name-page.png", ids::name_check},
        {3, "plugin-page.png", 0},
        {4, "options-page.png", 0},
    };
    for (const auto& page : pages) {
        window.tabs()->tab_bar()->setCurrentIndex(page.tab);
        if (page.command != 0)
            window.command(page.command);
        // Let the window system map and paint the window before grabbing it.
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        if (!window.grab().save(QDir(folder).filePath(page.file)))
            return 1;
    }
    return 0;
}
