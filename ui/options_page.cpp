#include "ui/options_page.h"

#include "ui/control_ids.h"
#include "ui/controls.h"

#include <QButtonGroup>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace kelvane {

namespace {

// Ids within a start-up group, from its first radio: three radios, the
// folder box at +10, its "設定" at +20.
constexpr int given_offset = 2;
constexpr int box_offset = 10;
constexpr int set_offset = 20;

}  // namespace

OptionsPage::OptionsPage(QWidget* tab_control, t_active_window& window, t_save_image& settings,
                         const t_folder_settings& folders, std::function<void(int)> command)
    : QWidget(tab_control), window_(window), settings_(settings)
{
    input_ = build_start_group("起動時の入力フォルダ", ids::start_in_none, 17, folders.start_input);
    output_ = build_start_group("起動時の出力フォルダ", ids::start_out_none, 112, folders.start_output);
    end_message_check_ =
        make_check_box(this, ids::no_end_message, "変換終了時にメッセージボックスを表示しない", {22, 207, 230, 16});
    end_message_check_->setChecked(window_.no_end_message != 0);
    build_threads_box();

    // A stored mode outside its group ticks none of its radios.
    if (QAbstractButton* radio = input_.radios->button(ids::start_in_none + window_.start_in_mode))
        radio->setChecked(true);
    if (QAbstractButton* radio = output_.radios->button(ids::start_out_none + window_.start_out_mode))
        radio->setChecked(true);

    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        const int id = button->objectName().mid(3).toInt();
        connect(button, &QAbstractButton::clicked, this, [command, id] { command(id); });
    }
}

// 0 shows as "自動": one file per processor. A stored count beyond the box's
// range shows at its end and is kept until the box is changed.
void OptionsPage::build_threads_box()
{
    make_label(this, "同時に変換するファイル数", {22, 235, 150, 15});
    threads_box_ = new QSpinBox(this);
    set_control_id(threads_box_, ids::threads_box);
    threads_box_->setGeometry(176, 232, 60, 19);
    threads_box_->setRange(0, 64);
    threads_box_->setSpecialValueText("自動");
    threads_box_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    threads_box_->setValue(settings_.threads);
    connect(threads_box_, &QSpinBox::valueChanged, this, [this](int value) { settings_.threads = value; });
}

OptionsPage::t_start_group OptionsPage::build_start_group(const char* title, int first_id, int top,
                                                          const std::string& folder)
{
    t_start_group group;
    make_group_box(this, title, {6, top, 568, 79});
    group.radios = new QButtonGroup(this);
    make_radio(this, group.radios, first_id, "設定しない(空欄)", {22, top + 21, 105, 16});
    make_radio(this, group.radios, first_id + 1, "前回終了時のフォルダ", {137, top + 21, 125, 16});
    make_radio(this, group.radios, first_id + given_offset, "フォルダを指定する", {272, top + 21, 110, 16});
    group.given_controls.append(make_label(this, "フォルダ", {22, top + 50, 40, 15}));
    group.box = make_edit_box(this, first_id + box_offset, {64, top + 47, 452, 19}, {.read_only = true});
    if (!folder.empty())
        group.box->setText(QString::fromStdString(folder));
    group.given_controls.append(group.box);
    group.given_controls.append(make_push_button(this, first_id + set_offset, "設定", {520, top + 46, 40, 21}));
    return group;
}

void OptionsPage::command(int id)
{
    if (id >= ids::start_in_none && id <= ids::start_in_given) {
        window_.start_in_mode = static_cast<std::uint8_t>(id - ids::start_in_none);
        apply_start_input_rule();
    } else if (id >= ids::start_out_none && id <= ids::start_out_given) {
        window_.start_out_mode = static_cast<std::uint8_t>(id - ids::start_out_none);
        apply_start_output_rule();
    } else if (id == ids::no_end_message) {
        window_.no_end_message = end_message_check_->isChecked() ? 1 : 0;
    }
}

void OptionsPage::apply_start_input_rule()
{
    for (QWidget* control : input_.given_controls)
        control->setEnabled(window_.start_in_mode == 2);
}

void OptionsPage::apply_start_output_rule()
{
    for (QWidget* control : output_.given_controls)
        control->setEnabled(window_.start_out_mode == 2);
}

std::string OptionsPage::start_folder(folder_box box) const
{
    return (box == folder_box::input ? input_.box : output_.box)->text().toStdString();
}

void OptionsPage::set_start_folder(folder_box box, const std::string& folder)
{
    (box == folder_box::input ? input_.box : output_.box)->setText(QString::fromStdString(folder));
}

}  // namespace kelvane
