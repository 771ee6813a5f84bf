// Looking into the file-name, plug-in and options pages: their tabs, their
// labels and group boxes (which have no id), and the rows of their lists.
#pragma once

#include "tests/ui/window_fixture.h"
#include "ui/tab_control.h"

#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

namespace kelvane {

namespace page_probe {

inline constexpr int name_tab = 2;
inline constexpr int plugin_tab = 3;
inline constexpr int options_tab = 4;

inline QWidget* page(WindowFixture& fixture, int tab) { return fixture.window().tabs()->page(tab); }

inline void show_tab(WindowFixture& fixture, int tab)
{
    fixture.window().tabs()->tab_bar()->setCurrentIndex(tab);
    QCoreApplication::processEvents();
}

// The label or group box of the page with this text at this place.
inline QWidget* label_at(QWidget* page, const QString& text, QRect rect)
{
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text() == text && label->geometry() == rect)
            return label;
    for (QGroupBox* group : page->findChildren<QGroupBox*>())
        if (group->title() == text && group->geometry() == rect)
            return group;
    throw std::runtime_error("no label " + text.toStdString());
}

// Every row of a list, its cells joined by "|".
inline std::vector<std::string> rows_of(const QTableWidget* list)
{
    std::vector<std::string> rows;
    for (int row = 0; row < list->rowCount(); ++row) {
        std::string text;
        for (int column = 0; column < list->columnCount(); ++column) {
            const QTableWidgetItem* item = list->item(row, column);
            text += (column ? "|" : "") + (item ? item->text().toStdString() : std::string());
        }
        rows.push_back(text);
    }
    return rows;
}

}  // namespace page_probe

}  // namespace kelvane
