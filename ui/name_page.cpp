#include "ui/name_page.h"

#include "ui/control_ids.h"
#include "ui/controls.h"
#include "ui/report_list.h"
#include "ui/ui_text.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QValidator>

namespace kelvane {

namespace {

// An edit box with its up-down control on the right, inside the box's
// rectangle; the box holds digits only, without thousands separators.
QSpinBox* make_spin_box(QWidget* page, int box_id, int spin_id, QRect rect, int minimum, int maximum, int position)
{
    auto* spin = new QSpinBox(page);
    set_control_id(spin, spin_id);
    spin->setGeometry(rect);
    // The range has to come before the value: a new spin box runs from 0 to 99, so a start number
    // of 500 would otherwise be cut to 99.
    spin->setRange(minimum, maximum);
    spin->setGroupSeparatorShown(false);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The position is kept within the range, as the up-down keeps it.
    spin->setValue(position);
    // The spin box creates its line edit itself, so it is looked up as a child to give the edit
    // part an id of its own.
    set_control_id(spin->findChild<QLineEdit*>(), box_id);
    return spin;
}

// The name base is part of every numbered file name: "/" and NUL, which
// would lead out of the output folder or end the name, never get in,
// whether typed or pasted.
class NameBaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override
    {
        // Walks from the end so that a removal does not shift characters still to be checked. For
        // "a/b/c" with the cursor at 5, index 3 goes and the cursor becomes 4, then index 1 goes
        // and it becomes 3, leaving "abc" with the cursor still at the end.
        for (qsizetype at = input.size(); at-- > 0;) {
            if (input[at] != u'/' && input[at] != QChar(u'\0'))
                continue;
            input.remove(at, 1);
            if (at < position)
                --position;
        }
        // Input is corrected rather than refused, so an empty name base is accepted as well.
        return Acceptable;
    }
};

void tick(QButtonGroup* group, int id)
{
    if (QAbstractButton* button = group->button(id))
        button->setChecked(true);
}

}  // namespace

NamePage::NamePage(QWidget* tab_control, t_settings& settings, std::function<void(int)> command)
    : QWidget(tab_control), settings_(settings)
{
    make_group_box(this, ui_text("Output file name"), {6, 17, 227, 76});
    naming_group_ = new QButtonGroup(this);
    make_radio(this, naming_group_, ids::name_from_input, ui_text("From the input file name"), {22, 38, 175, 16});
    make_radio(this, naming_group_, ids::name_numbered, ui_text("Numbered names"), {22, 64, 155, 16});

    make_group_box(this, ui_text("Numbering"), {6, 109, 227, 97});
    numbered_controls_.append(make_label(this, ui_text("File name"), {22, 131, 55, 15}));
    base_box_ = make_edit_box(this, ids::name_base, {22, 146, 150, 16}, {});
    base_box_->setMaxLength(static_cast<int>(name_base_limit));
    base_box_->setValidator(new NameBaseValidator(base_box_));
    numbered_controls_.append(base_box_);
    numbered_controls_.append(make_label(this, ui_text("+ number"), {177, 148, 40, 15}));
    numbered_controls_.append(make_label(this, ui_text("Digits"), {22, 178, 30, 15}));
    digits_spin_ =
        make_spin_box(this, ids::digits_box, ids::digits_spin, {52, 176, 34, 16}, 1, 4, settings.name_digits);
    numbered_controls_.append(digits_spin_);
    numbered_controls_.append(make_label(this, ui_text("Start at"), {105, 178, 55, 15}));
    start_spin_ =
        make_spin_box(this, ids::start_box, ids::start_spin, {160, 176, 52, 16}, 0, 9999, settings.name_start);
    numbered_controls_.append(start_spin_);

    make_group_box(this, ui_text("Same name"), {6, 222, 118, 102});
    same_name_group_ = new QButtonGroup(this);
    make_radio(this, same_name_group_, ids::same_name_dont_save, ui_text("Don't save"), {22, 243, 75, 16});
    make_radio(this, same_name_group_, ids::same_name_overwrite, ui_text("Overwrite"), {22, 269, 80, 16});
    make_radio(this, same_name_group_, ids::same_name_another, ui_text("Another name"), {22, 295, 80, 16});
    // Below the group, in its radios' group: the output is written only when
    // it is missing or older than its input.
    make_radio(this, same_name_group_, ids::same_name_only_newer, ui_text("Only if newer"), {22, 332, 110, 16});
    make_push_button(this, ids::name_check, ui_text("Check names"), {138, 227, 95, 25});
    // Below the name check, in the naming radios' group: names from a
    // pattern ({name}, {n}, {date:%Y-%m-%d}, {w}, {h}).
    make_radio(this, naming_group_, ids::name_by_pattern, ui_text("By pattern"), {138, 265, 95, 16});
    pattern_box_ = make_edit_box(this, ids::name_pattern, {138, 285, 95, 16}, {});
    pattern_box_->setText(QString::fromStdString(settings.name_pattern));
    check_list_ = make_report_list(this, ids::name_check_list, {253, 17, 321, 337},
                                   {{ui_text("Input file name"), 150}, {ui_text("Output file name"), 150}});

    // A stored value outside a radio group ticks none of its radios.
    tick(naming_group_, ids::name_from_input + static_cast<int>(settings.naming_mode));
    tick(same_name_group_, ids::same_name_dont_save + static_cast<int>(settings.same_name_mode));

    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        const int id = button->objectName().mid(3).toInt();
        connect(button, &QAbstractButton::clicked, this, [command, id] { command(id); });
    }
}

void NamePage::command(int id)
{
    switch (id) {
    case ids::name_from_input:
    case ids::name_numbered:
    case ids::name_by_pattern:
        settings_.naming_mode = static_cast<t_naming>(id - ids::name_from_input);
        apply_naming_rule();
        break;
    case ids::same_name_dont_save:
    case ids::same_name_overwrite:
    case ids::same_name_another:
    case ids::same_name_only_newer:
        settings_.same_name_mode = static_cast<t_same_name>(id - ids::same_name_dont_save);
        break;
    default: break;
    }
}

void NamePage::apply_naming_rule()
{
    // The pattern's {n} takes the digits and the start of the numbered names.
    for (QWidget* control : numbered_controls_)
        control->setEnabled(settings_.naming_mode != t_naming::from_input);
    pattern_box_->setEnabled(settings_.naming_mode == t_naming::pattern);
}

void NamePage::naming_read(t_settings& settings) const
{
    settings.name_base = base_box_->text().left(static_cast<int>(name_base_limit)).toStdString();
    // A spin box's value changes only with text that is a number of its
    // range: anything else leaves the last valid position.
    settings.name_digits = static_cast<std::uint8_t>(digits_spin_->value());
    settings.name_start = start_spin_->value();
    settings.name_pattern = pattern_box_->text().toStdString();
}

void NamePage::name_check_clear() { check_list_->setRowCount(0); }

bool NamePage::name_check_insert(std::int32_t row, const std::string& input_name)
{
    // A row equal to the count is allowed and appends. The output column of a new row stays empty
    // until name_check_set_output fills it.
    if (row < 0 || row > check_list_->rowCount())
        return false;
    check_list_->insertRow(row);
    check_list_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(input_name)));
    return true;
}

bool NamePage::name_check_set_output(std::int32_t row, const std::string& output_name)
{
    // Here the row must already exist, so the count itself is refused. The table owns its items
    // and deletes the former one when a name is set again.
    if (row < 0 || row >= check_list_->rowCount())
        return false;
    check_list_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(output_name)));
    return true;
}

}  // namespace kelvane
