// The control kinds of the pages, created at their pixel geometry with their
// id as object name ("id_300"); labels and group boxes have no id.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kelvane {

QString control_name(int id);
void set_control_id(QWidget* control, int id);

template <class Control>
Control* find_control(const QWidget* root, int id)
{
    return root->findChild<Control*>(control_name(id));
}

QLabel* make_label(QWidget* page, const QString& text, QRect rect);
QGroupBox* make_group_box(QWidget* page, const QString& text, QRect rect);
QPushButton* make_push_button(QWidget* page, int id, const QString& text, QRect rect);
QCheckBox* make_check_box(QWidget* page, int id, const QString& text, QRect rect);
// Radios of one group exclude each other only, not the page's other radios.
QRadioButton* make_radio(QWidget* page, QButtonGroup* group, int id, const QString& text, QRect rect);

struct t_edit_style {
    bool read_only = false;
    bool border = true;
    bool digits_only = false;
    Qt::Alignment alignment = Qt::AlignLeft;
};
QLineEdit* make_edit_box(QWidget* page, int id, QRect rect, const t_edit_style& style);
// An editable, unsorted folder combo box; rect's height is the closed height.
QComboBox* make_folder_combo(QWidget* page, int id, QRect rect);

// Widens each label, check box and radio of the page whose text is wider
// than it into the free room on its right (up to the next control of its
// row, its frame's edge or the page's), so that a language with longer
// words than the page was drawn for is not cut. Controls that fit stay.
void widen_to_texts(QWidget* page);

}  // namespace kelvane
