/*
 * Builds an empty table with its columns laid out, then takes rows one at a time at the end.
 * Emptying the list before a refill is left to the caller.
 */
#include "ui/report_list.h"

#include "ui/controls.h"

#include <QHeaderView>
#include <QTableWidget>

namespace kelvane {

namespace {

constexpr int row_height = 17;

}  // namespace

QTableWidget* make_report_list(QWidget* page, int id, QRect rect, std::initializer_list<t_report_column> columns)
{
    // The page owns the list as its Qt parent, and the list owns the items handed to it, so
    // nothing is deleted by hand.
    auto* list = new QTableWidget(page);
    set_control_id(list, id);
    list->setGeometry(rect);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->verticalHeader()->hide();
    // Fixed mode together with the default size holds the rows at 17 pixels whatever their text.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(row_height);
    QHeaderView* header = list->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Without stretching, the last column keeps its given width like the others.
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    int column = 0;
    for (const t_report_column& c : columns) {
        list->setHorizontalHeaderItem(column, new QTableWidgetItem(c.text));
        header->resizeSection(column, c.width);
        ++column;
    }
    return list;
}

void append_report_row(QTableWidget* list, std::initializer_list<QString> texts)
{
    // The old count is the new row's index: after rows 0 to 2 it is 3. The row must exist before
    // setItem can fill it.
    const int row = list->rowCount();
    list->insertRow(row);
    int column = 0;
    for (const QString& text : texts)
        list->setItem(row, column++, new QTableWidgetItem(text));
}

}  // namespace kelvane
