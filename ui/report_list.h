// A list view in report view with grid lines and fixed columns, as the
// name-check and plug-in lists show their rows: read-only texts, one
// selected row at a time.
#pragma once

#include <QRect>
#include <QString>

#include <initializer_list>

class QTableWidget;
class QWidget;

namespace kelvane {

struct t_report_column {
    QString text;
    int width;
};

QTableWidget* make_report_list(QWidget* page, int id, QRect rect, std::initializer_list<t_report_column> columns);
// Appends a row of texts (missing ones stay empty).
void append_report_row(QTableWidget* list, std::initializer_list<QString> texts);

}  // namespace kelvane
