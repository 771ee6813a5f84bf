/*
 * Builds the options page and writes the user's choices into the window and settings records it
 * holds by reference, so both must outlive the page. Choices travel two ways. The start-up radios
 * and the end-message box report their id through the callback, and command() stores the state
 * when that id is handed back. The corrections, the colour and the thread count write their
 * setting directly from their own signals. The start-up folders live only in their edit boxes,
 * filled at construction or by set_start_folder and read by start_folder.
 */
#include "ui/options_page.h"

#include "ui/control_ids.h"
#include "ui/controls.h"
#include "ui/ui_text.h"

#include <QButtonGroup>
#include <QColorDialog>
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
// With the first radio at 800, the radio for a given folder is 802, the box 810 and the button
// 820. A group starting at 830 gets 832, 840 and 850, so the two don't collide.
constexpr int box_offset = 10;
constexpr int set_offset = 20;

}  // namespace

// Stored states are put into the controls before the click handlers are connected. The start rules
// aren't applied here: apply_start_input_rule and apply_start_output_rule must be called for the
// folder controls to match the stored modes.
OptionsPage::OptionsPage(QWidget* tab_control, t_window_settings& window, t_settings& settings,
                         const t_folder_settings& folders, std::function<void(int)> command)
    : QWidget(tab_control), window_(window), settings_(settings)
{
    input_ = build_start_group(for_catalog("Input folder at start"), ids::start_in_none, 17, folders.start_input);
    output_ = build_start_group(for_catalog("Output folder at start"), ids::start_out_none, 112, folders.start_output);
    end_message_check_ = make_check_box(this, ids::no_end_message, ui_text("No message box at the end of a conversion"),
                                        {22, 207, 230, 16});
    end_message_check_->setChecked(window_.no_end_message != 0);
    build_corrections_group();
    build_threads_box();

    // A stored mode outside its group ticks none of its radios.
    if (QAbstractButton* radio = input_.radios->button(ids::start_in_none + window_.start_in_mode))
        radio->setChecked(true);
    // A stored mode 2 ticks first id + 2, the given folder. For a mode of 3 the group has no such
    // button, and the null check skips it.
    if (QAbstractButton* radio = output_.radios->button(ids::start_out_none + window_.start_out_mode))
        radio->setChecked(true);

    // Has to come after all buttons are made, since one created later would send no command. It
    // also covers the correction boxes and push buttons, whose ids command() ignores.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        const int id = button->objectName().mid(3).toInt();
        // Inside the lambda, command is the constructor's callback parameter, copied, and not the
        // method of the same name. The id is read once, so a later change of object name has no
        // effect.
        connect(button, &QAbstractButton::clicked, this, [command, id] { command(id); });
    }
}

// In the group "画像の補正", below its switches. 0 shows as "自動": one file
// per processor. A stored count beyond the box's range shows at its end and
// is kept until the box is changed.
void OptionsPage::build_threads_box()
{
    make_label(this, ui_text("Files converted at once"), {22, 325, 150, 15});
    threads_box_ = new QSpinBox(this);
    set_control_id(threads_box_, ids::threads_box);
    threads_box_->setGeometry(176, 322, 60, 19);
    threads_box_->setRange(0, 64);
    // Qt shows this text in place of the number at the range's minimum, so the 0 must stay the
    // lower end.
    threads_box_->setSpecialValueText(ui_text("Auto"));
    threads_box_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    threads_box_->setValue(settings_.threads);
    // Connected after setValue on purpose: a stored 100 is shown as 64, and an earlier connection
    // would write that 64 back at once.
    connect(threads_box_, &QSpinBox::valueChanged, this, [this](int value) { settings_.threads = value; });
}

// Below the other controls: the switches and the background colour, its
// button enabled while AlphaBG is on (PAlpha while it is off), and the
// number of files converted at once.
void OptionsPage::build_corrections_group()
{
    make_group_box(this, ui_text("Image corrections"), {6, 230, 568, 144});
    correction_check(ids::exif_turn, for_catalog("Turn upright by the EXIF orientation"), {22, 251, 250, 16},
                     settings_.exif_turn);
    correction_check(ids::to_srgb, for_catalog("Convert colour profiles to sRGB"), {290, 251, 260, 16},
                     settings_.to_srgb);
    correction_check(ids::keep_exif, for_catalog("Keep EXIF, XMP and IPTC data"), {22, 275, 250, 16},
                     settings_.keep_exif);
    correction_check(ids::drop_gps, for_catalog("Remove the location (GPS)"), {290, 275, 260, 16}, settings_.drop_gps);
    // Beside the number of files converted at once.
    correction_check(ids::raw_preview, for_catalog("Use a RAW file's embedded preview"), {290, 324, 260, 16},
                     settings_.raw_preview);
    // Right of the background colour.
    correction_check(ids::all_frames, for_catalog("Every page and frame"), {370, 299, 190, 16}, settings_.all_frames);
    QCheckBox* alpha = correction_check(ids::alpha_background, for_catalog("Fill transparency with a colour"),
                                        {22, 299, 200, 16}, settings_.alpha_background);
    // Qt calls slots in the order they were connected. correction_check has already connected the
    // one that stores the setting, so the rule sees the new value.
    connect(alpha, &QCheckBox::toggled, this, [this] { apply_alpha_rule(); });
    // A row of its own below.
    png_alpha_check_ = correction_check(ids::png_alpha, for_catalog("Keep transparency in PNG output"),
                                        {22, 348, 190, 16}, settings_.png_alpha);
    colour_button_ = make_push_button(this, ids::alpha_colour, ui_text("Colour..."), {230, 296, 75, 21});
    connect(colour_button_, &QPushButton::clicked, this, [this] { choose_alpha_colour(); });
    colour_swatch_ = make_label(this, "", {312, 298, 40, 17});
    set_control_id(colour_swatch_, ids::alpha_colour_swatch);
    // Without this the label wouldn't paint the Window colour that show_alpha_colour puts in its
    // palette.
    colour_swatch_->setAutoFillBackground(true);
    colour_swatch_->setFrameStyle(QFrame::Box);
    // The default chooser, which set_colour_chooser can replace. The dialog returns an invalid
    // colour when cancelled, and that becomes an empty optional.
    colour_chooser_ = [](QWidget* owner, QColor current) -> std::optional<QColor> {
        QColor chosen =
            QColorDialog::getColor(current, owner, ui_text("Background colour"), QColorDialog::DontUseNativeDialog);
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };
    // These two use the button, the swatch and the PNG check box without a null check, so they
    // come after all three are made.
    show_alpha_colour();
    apply_alpha_rule();
}

// The setting must be a field that outlives the page, because the slot keeps a reference to it.
// Any value but 0 shows as ticked. As the slot is connected after setChecked, a stored 2 stays 2
// until the user toggles the box, and from then on it is 0 or 1.
QCheckBox* OptionsPage::correction_check(int id, const char* text, QRect rect, std::uint8_t& setting)
{
    QCheckBox* check = make_check_box(this, id, ui_text(text), rect);
    check->setChecked(setting != 0);
    connect(check, &QCheckBox::toggled, this, [&setting](bool on) { setting = on ? 1 : 0; });
    return check;
}

void OptionsPage::choose_alpha_colour()
{
    const QColor current(QRgb(settings_.alpha_colour));
    // Cancelling leaves both the setting and the swatch as they were.
    if (auto chosen = colour_chooser_(this, current)) {
        // rgb() carries the alpha in its top byte. The mask drops it, so pure red 0xFFFF0000 is
        // stored as 0xFF0000.
        settings_.alpha_colour = static_cast<std::uint32_t>(chosen->rgb() & 0xFFFFFF);
        show_alpha_colour();
    }
}

void OptionsPage::show_alpha_colour()
{
    QPalette palette = colour_swatch_->palette();
    const QColor colour(QRgb(settings_.alpha_colour & 0xFFFFFF));
    // Active and inactive are set alike, so the swatch doesn't change when the window loses focus.
    palette.setColor(QPalette::Active, QPalette::Window, colour);
    palette.setColor(QPalette::Inactive, QPalette::Window, colour);
    // Disabled, the colour fades into the page, as the button's text does.
    const QColor page = this->palette().color(QPalette::Disabled, QPalette::Window);
    // One part colour to two parts page for each channel. Black on a page of 240 gives (0 + 480) /
    // 3 = 160.
    palette.setColor(QPalette::Disabled, QPalette::Window,
                     QColor((colour.red() + 2 * page.red()) / 3, (colour.green() + 2 * page.green()) / 3,
                            (colour.blue() + 2 * page.blue()) / 3));
    colour_swatch_->setPalette(palette);
    // Six digits with leading zeros, red first: pure green reads 00FF00.
    colour_swatch_->setToolTip(QString::asprintf("%06X", static_cast<unsigned>(settings_.alpha_colour & 0xFFFFFF)));
}

// The two sides exclude each other: a fill colour can be chosen only while filling is on, and
// keeping PNG transparency only while it is off. Disabling changes no stored value, so each choice
// is back when its side is enabled again.
void OptionsPage::apply_alpha_rule()
{
    colour_button_->setEnabled(settings_.alpha_background != 0);
    colour_swatch_->setEnabled(settings_.alpha_background != 0);
    png_alpha_check_->setEnabled(settings_.alpha_background == 0);
}

// Lays out one start-up group from its first id and top edge, so both groups share the same shape.
// The widgets belong to the page; the returned struct only points to them. The radios stay out of
// given_controls, because disabling them would leave no way to change the mode.
OptionsPage::t_start_group OptionsPage::build_start_group(const char* title, int first_id, int top,
                                                          const std::string& folder)
{
    t_start_group group;
    make_group_box(this, ui_text(title), {6, top, 568, 79});
    group.radios = new QButtonGroup(this);
    make_radio(this, group.radios, first_id, ui_text("None (empty)"), {22, top + 21, 105, 16});
    make_radio(this, group.radios, first_id + 1, ui_text("Last used"), {137, top + 21, 125, 16});
    make_radio(this, group.radios, first_id + given_offset, ui_text("This folder"), {272, top + 21, 110, 16});
    group.given_controls.append(make_label(this, ui_text("Folder"), {22, top + 50, 40, 15}));
    // Read-only for the user: the text changes only through the setText below and
    // set_start_folder.
    group.box = make_edit_box(this, first_id + box_offset, {64, top + 47, 452, 19}, {.read_only = true});
    if (!folder.empty())
        group.box->setText(QString::fromStdString(folder));
    group.given_controls.append(group.box);
    group.given_controls.append(
        make_push_button(this, first_id + set_offset, ui_text("Browse"), {520, top + 46, 40, 21}));
    return group;
}

// Relies on the three ids of a group being consecutive: the distance from the first one is the
// stored mode, so the middle radio gives 1. Other ids fall through, as those controls save their
// own state.
void OptionsPage::command(int id)
{
    if (id >= ids::start_in_none && id <= ids::start_in_given) {
        window_.start_in_mode = static_cast<std::uint8_t>(id - ids::start_in_none);
        apply_start_input_rule();
    } else if (id >= ids::start_out_none && id <= ids::start_out_given) {
        window_.start_out_mode = static_cast<std::uint8_t>(id - ids::start_out_none);
        apply_start_output_rule();
    } else if (id == ids::no_end_message) {
        // Qt has already switched the box when clicked is emitted, so this reads the new state.
        window_.no_end_message = end_message_check_->isChecked() ? 1 : 0;
    }
}

void OptionsPage::apply_start_input_rule()
{
    // 2 is the mode of the third radio, the same number as given_offset; the two must change
    // together.
    for (QWidget* control : input_.given_controls)
        control->setEnabled(window_.start_in_mode == 2);
}

void OptionsPage::apply_start_output_rule()
{
    for (QWidget* control : output_.given_controls)
        control->setEnabled(window_.start_out_mode == 2);
}

// Returns the box's text whatever the mode is, so a folder picked earlier survives a switch to
// another radio.
std::string OptionsPage::start_folder(folder_box box) const
{
    return (box == folder_box::input ? input_.box : output_.box)->text().toStdString();
}

void OptionsPage::set_start_folder(folder_box box, const std::string& folder)
{
    (box == folder_box::input ? input_.box : output_.box)->setText(QString::fromStdString(folder));
}

}  // namespace kelvane
