#include "ui/screenshots.h"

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
    } pages[] = {{0, "input-page.png"}, {1, "output-page.png"}};
    for (const auto& page : pages) {
        window.tabs()->tab_bar()->setCurrentIndex(page.tab);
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
