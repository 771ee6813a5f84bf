/*
 * Builds the output settings page and keeps it in step with the shared settings record, which the
 * page edits in place through a reference. The constructor creates the controls, fills them from
 * the settings and only then connects their signals. Button clicks leave through the callback as
 * control ids, and command() turns such an id into a settings change; slider moves go straight to
 * track_bar_moved(). Changes that affect which options apply end in apply_format_rule(), which
 * enables or greys out controls but leaves their values alone. The WebP, AVIF and JPEG XL group is
 * one set of controls whose target fields modern_fields() picks by output format, so it has to be
 * refilled when the format changes.
 */
#include "ui/output_page.h"

#include "ui/control_ids.h"
#include "ui/controls.h"
#include "ui/ui_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace kelvane {

namespace {

// Gives the 1 or 0 that the settings' byte-sized flags hold.
std::uint8_t ticked(const QAbstractButton* button) { return button->isChecked() ? 1 : 0; }

// An id without a button in the group is ignored, so a stored number outside the known choices
// leaves the group as it was. setChecked() does not emit clicked, so ticking from code never comes
// back as a command.
void tick(QButtonGroup* group, int id)
{
    if (QAbstractButton* button = group->button(id))
        button->setChecked(true);
}

// The slider starts at the lowest value its range allows; the stored value is put in later by
// set_initial_states() or show_modern_settings().
QSlider* make_track_bar(QWidget* page, int id, QRect rect, int minimum, int maximum, int page_step)
{
    auto* slider = new QSlider(Qt::Horizontal, page);
    set_control_id(slider, id);
    slider->setGeometry(rect);
    slider->setRange(minimum, maximum);
    slider->setPageStep(page_step);
    slider->setSingleStep(1);
    slider->setTickPosition(QSlider::NoTicks);
    return slider;
}

}  // namespace

// The page keeps a reference to the settings, so they must outlive it; the folder history is only
// read here. The constructor ticks the controls but applies neither enable rule:
// apply_transform_rule() and apply_format_rule() are public for the owner to call.
OutputPage::OutputPage(QWidget* tab_control, t_settings& settings, const t_folder_settings& folders,
                       std::function<void(int)> command)
    : QWidget(tab_control), settings_(settings)
{
    make_label(this, ui_text("Folder"), {10, 16, 40, 15});
    folder_combo_ = make_folder_combo(this, ids::output_folder, {56, 13, 475, 20});
    for (const std::string& folder : folders.output_history)
        if (!folder.empty())
            folder_combo_->addItem(QString::fromStdString(folder));
    // The first item added to an empty combo box becomes current and fills the edit field, so the
    // text is reset to keep the history in the drop-down only.
    folder_combo_->setEditText({});
    QPushButton* set_button = make_push_button(this, ids::output_folder_set, ui_text("Browse"), {535, 12, 40, 21});
    // Inside the constructor, command is the callback parameter, which hides the member function
    // of the same name.
    connect(set_button, &QAbstractButton::clicked, this, [command] { command(ids::output_folder_set); });

    // build_shrink_and_rotation() has to run before build_more_size_rules(), which adds radios to
    // the direction group created there. set_initial_states() needs every control to exist.
    build_general();
    build_shrink_and_rotation();
    build_png();
    build_jpeg();
    build_more_size_rules();
    build_modern();
    set_initial_states();

    // Every other control of the page reaches the dispatcher by its id.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        // This button already has its connection from above; a second one would send its command
        // twice for each click.
        if (button == set_button)
            continue;
        // The id is read back from the object name by dropping its first three characters. Only
        // buttons that exist at this point are found, so one created later needs its own
        // connection.
        const int id = button->objectName().mid(3).toInt();
        connect(button, &QAbstractButton::clicked, this, [command, id] { command(id); });
    }
    // Connected after the initial values are set, so filling the sliders writes nothing back. The
    // slider is captured because all four share one handler, which tells them apart by pointer.
    for (QSlider* slider : {level_slider_, quality_slider_, modern_quality_slider_, effort_slider_})
        connect(slider, &QSlider::valueChanged, this,
                [this, slider](int position) { track_bar_moved(slider, position); });
}

void OutputPage::build_general()
{
    make_group_box(this, ui_text("General"), {6, 45, 568, 80});
    make_label(this, ui_text("Format"), {20, 68, 65, 15});
    // Radios on the same parent widget exclude one another unless a button group separates them,
    // so each choice on the page gets its own group. command() computes the format as id minus
    // format_bmp, so these seven ids must run in the order of the t_output_format values.
    format_group_ = new QButtonGroup(this);
    make_radio(this, format_group_, ids::format_bmp, "BMP", {110, 66, 50, 16});
    make_radio(this, format_group_, ids::format_png, "PNG", {170, 66, 50, 16});
    make_radio(this, format_group_, ids::format_jpeg, "JPEG", {230, 66, 50, 16});
    make_radio(this, format_group_, ids::format_jpeg_transform, ui_text("JPEG turn"), {290, 66, 75, 16});
    make_radio(this, format_group_, ids::format_webp, "WebP", {370, 66, 55, 16});
    make_radio(this, format_group_, ids::format_avif, "AVIF", {430, 66, 50, 16});
    make_radio(this, format_group_, ids::format_jxl, "JPEG XL", {485, 66, 75, 16});
    make_label(this, ui_text("Processing"), {20, 98, 80, 15});
    sharpen_check_ = make_check_box(this, ids::sharpen_check, ui_text("Sharpen"), {110, 96, 70, 16});
    shrink_check_ = make_check_box(this, ids::shrink_check, ui_text("Shrink"), {190, 96, 50, 16});
    rotate_check_ = make_check_box(this, ids::rotate_check, ui_text("Rotate"), {250, 96, 50, 16});
    comment_button_ = make_push_button(this, ids::comment_button, ui_text("Comment..."), {480, 94, 80, 20});
    comment_check_ = make_check_box(this, ids::comment_check, ui_text("Write comment"), {370, 96, 100, 16});
}

void OutputPage::build_shrink_and_rotation()
{
    make_group_box(this, ui_text("Shrink (keeping proportions)"), {6, 137, 336, 50});
    // Starts with width and height; build_more_size_rules() adds four more radios, so all six size
    // rules exclude one another although they sit in two places on the page.
    direction_group_ = new QButtonGroup(this);
    make_radio(this, direction_group_, ids::by_width, ui_text("Width"), {22, 158, 60, 16});
    make_radio(this, direction_group_, ids::by_height, ui_text("Height"), {87, 158, 60, 16});
    size_box_ =
        make_edit_box(this, ids::size_box, {158, 158, 34, 16}, {.digits_only = true, .alignment = Qt::AlignRight});
    pixels_label_ = make_label(this, ui_text("pixels"), {200, 160, 45, 15});
    quick_check_ = make_check_box(this, ids::quick_check, ui_text("Fast"), {260, 158, 70, 16});

    make_group_box(this, ui_text("Rotation"), {359, 137, 215, 50});
    rotation_group_ = new QButtonGroup(this);
    make_radio(this, rotation_group_, ids::rotate_left90, ui_text("Left 90°"), {375, 158, 60, 16});
    make_radio(this, rotation_group_, ids::rotate_180, ui_text("180°"), {440, 158, 60, 16});
    make_radio(this, rotation_group_, ids::rotate_right90, ui_text("Right 90°"), {505, 158, 60, 16});
}

void OutputPage::build_more_size_rules()
{
    // Further ways to give the size, in the direction radios' group: the size
    // box holds the longer or shorter side, the box's width or the percentage.
    more_rules_label_ = make_label(this, ui_text("Shrink by"), {10, 345, 60, 15});
    make_radio(this, direction_group_, ids::by_long_edge, ui_text("Long"), {75, 343, 50, 16});
    make_radio(this, direction_group_, ids::by_short_edge, ui_text("Short"), {130, 343, 50, 16});
    make_radio(this, direction_group_, ids::fit_box, ui_text("Box (w × h)"), {185, 343, 90, 16});
    box_height_box_ = make_edit_box(this, ids::box_height_box, {278, 343, 34, 16},
                                    {.digits_only = true, .alignment = Qt::AlignRight});
    make_radio(this, direction_group_, ids::by_percent, ui_text("Percent (%)"), {330, 343, 70, 16});
    // The third shrink method, beside 速度優先: JPEG, WebP, HEIF and AVIF
    // read at a reduced scale, the exact average making the rest.
    on_load_check_ = make_check_box(this, ids::on_load_check, ui_text("Shrink while loading"), {410, 343, 90, 16});
    // textEdited fires for the user's typing but not for setText(), so filling the box does not
    // write the setting. An emptied box, or a number too large for int, is stored as 0.
    connect(box_height_box_, &QLineEdit::textEdited, this,
            [this](const QString& text) { settings_.box_height = text.toInt(); });
}

void OutputPage::build_png()
{
    make_group_box(this, "PNG", {6, 199, 568, 50});
    level_label_ = make_label(this, ui_text("Level"), {22, 222, 60, 15});
    // Read-only display of the slider's position; the user changes the level with the slider, and
    // track_bar_moved() updates this text.
    level_box_ = make_edit_box(this, ids::level_display, {84, 222, 13, 16},
                               {.read_only = true, .border = false, .alignment = Qt::AlignRight});
    level_slider_ = make_track_bar(this, ids::level_slider, {104, 216, 225, 24}, 0, 9, 1);
    interlace_check_ = make_check_box(this, ids::interlace_check, ui_text("Interlaced"), {360, 220, 100, 16});
    png_gray_check_ = make_check_box(this, ids::png_gray_check, ui_text("Grayscale"), {470, 220, 100, 16});
}

void OutputPage::build_jpeg()
{
    make_group_box(this, "JPEG", {6, 261, 568, 80});
    quality_label_ = make_label(this, ui_text("Quality"), {22, 284, 30, 15});
    quality_box_ = make_edit_box(this, ids::quality_display, {70, 284, 27, 16},
                                 {.read_only = true, .border = false, .alignment = Qt::AlignRight});
    quality_slider_ = make_track_bar(this, ids::quality_slider, {104, 278, 225, 24}, 1, 100, 10);
    progressive_check_ = make_check_box(this, ids::progressive_check, ui_text("Progressive"), {360, 282, 100, 16});
    jpeg_gray_check_ = make_check_box(this, ids::jpeg_gray_check, ui_text("Grayscale"), {470, 282, 100, 16});
    sampling_label_ = make_label(this, ui_text("Sampling"), {22, 314, 60, 15});
    sampling_group_ = new QButtonGroup(this);
    make_radio(this, sampling_group_, ids::sample_4_1, "4 : 1", {102, 312, 40, 16});
    make_radio(this, sampling_group_, ids::sample_1_1, "1 : 1", {164, 312, 40, 16});
    segments_label_ = make_label(this, ui_text("Segments"), {250, 314, 60, 15});
    marker_group_ = new QButtonGroup(this);
    make_radio(this, marker_group_, ids::markers_discard_all, ui_text("Drop all"), {317, 312, 70, 16});
    make_radio(this, marker_group_, ids::markers_keep_comments, ui_text("Comments"), {397, 312, 75, 16});
    make_radio(this, marker_group_, ids::markers_keep_all, ui_text("Keep all"), {482, 312, 70, 16});
}

void OutputPage::build_modern()
{
    make_group_box(this, ui_text("WebP, AVIF, JPEG XL"), {6, 365, 568, 80});
    modern_quality_label_ = make_label(this, ui_text("Quality"), {22, 388, 30, 15});
    modern_quality_box_ = make_edit_box(this, ids::modern_quality_display, {70, 388, 27, 16},
                                        {.read_only = true, .border = false, .alignment = Qt::AlignRight});
    modern_quality_slider_ = make_track_bar(this, ids::modern_quality_slider, {104, 382, 225, 24}, 0, 100, 10);
    lossless_check_ = make_check_box(this, ids::lossless_check, ui_text("Lossless"), {360, 386, 80, 16});
    jxl_from_jpeg_check_ =
        make_check_box(this, ids::jxl_from_jpeg_check, ui_text("Lossless from JPEG"), {450, 386, 115, 16});
    effort_label_ = make_label(this, ui_text("Effort"), {22, 418, 50, 15});
    effort_box_ = make_edit_box(this, ids::effort_display, {77, 418, 20, 16},
                                {.read_only = true, .border = false, .alignment = Qt::AlignRight});
    // The range here is provisional: show_modern_settings() replaces it with that of the chosen
    // format.
    effort_slider_ = make_track_bar(this, ids::effort_slider, {104, 412, 225, 24}, 0, 9, 1);
    avif_sampling_label_ = make_label(this, ui_text("CbCr"), {360, 418, 30, 15});
    avif_sampling_group_ = new QButtonGroup(this);
    make_radio(this, avif_sampling_group_, ids::avif_444, "4:4:4", {395, 416, 55, 16});
    make_radio(this, avif_sampling_group_, ids::avif_422, "4:2:2", {455, 416, 55, 16});
    make_radio(this, avif_sampling_group_, ids::avif_420, "4:2:0", {515, 416, 55, 16});
}

// The settings the WebP, AVIF and JPEG XL group shows: those of the chosen
// format, WebP's when it is none of the three.
OutputPage::t_modern_fields OutputPage::modern_fields() const
{
    // The returned pointers lead into the settings themselves, so writing through them changes the
    // chosen format's own value and the other formats keep theirs. They should be fetched anew for
    // each use, since a format change makes an earlier result point at the wrong format.
    t_settings& s = settings_;
    switch (s.output_format) {
    // The last two numbers are the effort slider's limits: 0 to 10 for AVIF, 1 to 9 for JPEG XL, 0
    // to 6 for WebP. AVIF's scale runs the other way, higher being faster, hence its different
    // label.
    case t_output_format::avif: return {&s.avif_quality, &s.avif_lossless, &s.avif_speed, 0, 10, for_catalog("Speed")};
    case t_output_format::jxl:
    case t_output_format::jxl_from_jpeg:
        return {&s.jxl_quality, &s.jxl_lossless, &s.jxl_effort, 1, 9, for_catalog("Effort")};
    default: return {&s.webp_quality, &s.webp_lossless, &s.webp_method, 0, 6, for_catalog("Effort")};
    }
}

void OutputPage::show_modern_settings()
{
    const t_modern_fields fields = modern_fields();
    // Without the blockers, setRange() could overwrite a setting. Going from AVIF at speed 10 to
    // WebP, the new range 0 to 6 pulls the slider to 6, and track_bar_moved() would store that 6
    // as WebP's method before its real value is read below.
    const QSignalBlocker quality_blocker(modern_quality_slider_);
    const QSignalBlocker effort_blocker(effort_slider_);
    modern_quality_slider_->setValue(*fields.quality);
    // The box shows the stored number as it is, while the slider clamps it to its range; a stored
    // value out of range therefore stays unchanged until the slider is moved.
    modern_quality_box_->setText(QString::number(*fields.quality));
    effort_slider_->setRange(fields.lowest_effort, fields.highest_effort);
    effort_slider_->setValue(*fields.effort);
    effort_box_->setText(QString::number(*fields.effort));
    effort_label_->setText(ui_text(fields.effort_text));
    lossless_check_->setChecked(*fields.lossless != 0);
    jxl_from_jpeg_check_->setChecked(settings_.output_format == t_output_format::jxl_from_jpeg);
    // A sampling number outside the three ticks none of them.
    tick(avif_sampling_group_, ids::avif_444 + settings_.avif_sampling);
}

void OutputPage::set_initial_states()
{
    const t_settings& s = settings_;
    // JPEG to JPEG XL ticks "JPEG XL" and its check box; any number beyond
    // the known ones ticks "JPEG変換".
    switch (s.output_format) {
    case t_output_format::bmp: tick(format_group_, ids::format_bmp); break;
    case t_output_format::png: tick(format_group_, ids::format_png); break;
    case t_output_format::jpeg: tick(format_group_, ids::format_jpeg); break;
    case t_output_format::webp: tick(format_group_, ids::format_webp); break;
    case t_output_format::avif: tick(format_group_, ids::format_avif); break;
    case t_output_format::jxl:
    case t_output_format::jxl_from_jpeg: tick(format_group_, ids::format_jxl); break;
    default: tick(format_group_, ids::format_jpeg_transform); break;
    }
    show_modern_settings();
    comment_check_->setChecked(s.comment_on != 0);
    sharpen_check_->setChecked(s.sharpen_on != 0);
    shrink_check_->setChecked(s.shrink_on != 0);
    rotate_check_->setChecked(s.rotate_on != 0);
    // Any method number other than exact and on_load ticks this box, unknown ones included.
    quick_check_->setChecked(s.shrink_method != t_shrink_method::exact && s.shrink_method != t_shrink_method::on_load);
    on_load_check_->setChecked(s.shrink_method == t_shrink_method::on_load);
    interlace_check_->setChecked(s.png_interlace != 0);
    png_gray_check_->setChecked(s.png_gray != 0);
    progressive_check_->setChecked(s.jpeg_progressive != 0);
    jpeg_gray_check_->setChecked(s.jpeg_gray != 0);
    // A direction or rotation outside its group ticks none of its radios.
    tick(direction_group_, ids::by_width + static_cast<int>(s.size_rule));
    switch (s.rotation) {
    case t_rotation::left90: tick(rotation_group_, ids::rotate_left90); break;
    case t_rotation::half_turn: tick(rotation_group_, ids::rotate_180); break;
    case t_rotation::right90: tick(rotation_group_, ids::rotate_right90); break;
    }
    // Only 2 means 4 : 1; every other stored number shows as 1 : 1.
    tick(sampling_group_, s.jpeg_sampling == 2 ? ids::sample_4_1 : ids::sample_1_1);
    switch (s.jpeg_markers) {
    case t_jpeg_markers::discard_all: tick(marker_group_, ids::markers_discard_all); break;
    case t_jpeg_markers::keep_comments: tick(marker_group_, ids::markers_keep_comments); break;
    case t_jpeg_markers::keep_all: tick(marker_group_, ids::markers_keep_all); break;
    default: break;  // an unknown marker number ticks no segment radio
    }
    size_box_->setText(QString::number(s.shrink_size));
    box_height_box_->setText(QString::number(s.box_height));
    apply_size_unit();
    level_box_->setText(QString::number(s.png_level));
    quality_box_->setText(QString::number(s.jpeg_quality));
    const QSignalBlocker level_blocker(level_slider_);
    const QSignalBlocker quality_blocker(quality_slider_);
    level_slider_->setValue(s.png_level);
    quality_slider_->setValue(s.jpeg_quality);
}

// Expects the button to have changed already, as it has when clicked is emitted, because the check
// box cases read the new state from the control. Ids without a case are ignored.
void OutputPage::command(int id)
{
    t_settings& s = settings_;
    switch (id) {
    case ids::format_bmp:
    case ids::format_png:
    case ids::format_jpeg:
    case ids::format_jpeg_transform:
    case ids::format_webp:
    case ids::format_avif:
    case ids::format_jxl:
        // Clicking the radio of the current format changes nothing. With the recompression active,
        // however, a click on "JPEG XL" differs from the stored format, so it returns to plain
        // JPEG XL and the refill clears the recompression check box.
        if (const auto format = static_cast<t_output_format>(id - ids::format_bmp); format != s.output_format) {
            s.output_format = format;
            // The refill must come first, because apply_format_rule() reads the lossless check
            // box. Going from lossless AVIF to lossy JPEG XL in the other order would leave the
            // quality slider greyed out.
            show_modern_settings();
            apply_format_rule();
        }
        break;
    case ids::lossless_check:
        *modern_fields().lossless = ticked(lossless_check_);
        apply_format_rule();
        break;
    case ids::jxl_from_jpeg_check:
        // Both formats use the same JPEG XL fields, so the group needs no refill, only new enable
        // states.
        s.output_format = ticked(jxl_from_jpeg_check_) ? t_output_format::jxl_from_jpeg : t_output_format::jxl;
        apply_format_rule();
        break;
    case ids::avif_444:
    case ids::avif_422:
    case ids::avif_420: s.avif_sampling = static_cast<std::uint8_t>(id - ids::avif_444); break;
    case ids::comment_check: s.comment_on = ticked(comment_check_); break;
    case ids::sharpen_check: s.sharpen_on = ticked(sharpen_check_); break;
    case ids::quick_check:
    case ids::on_load_check:
        // Loading at a reduced scale takes precedence over the quick method. The quick box keeps
        // its tick meanwhile, so with both ticked, clearing on_load_check_ brings back quick
        // rather than exact.
        s.shrink_method = on_load_check_->isChecked() ? t_shrink_method::on_load
                          : quick_check_->isChecked() ? t_shrink_method::quick
                                                      : t_shrink_method::exact;
        // Needed because the quick box is enabled only while on_load_check_ is clear.
        apply_format_rule();
        break;
    case ids::interlace_check: s.png_interlace = ticked(interlace_check_); break;
    case ids::png_gray_check: s.png_gray = ticked(png_gray_check_); break;
    case ids::progressive_check: s.jpeg_progressive = ticked(progressive_check_); break;
    case ids::jpeg_gray_check: s.jpeg_gray = ticked(jpeg_gray_check_); break;
    case ids::shrink_check:
        s.shrink_on = ticked(shrink_check_);
        apply_format_rule();
        break;
    case ids::rotate_check:
        s.rotate_on = ticked(rotate_check_);
        apply_format_rule();
        break;
    case ids::by_width:
    case ids::by_height:
    case ids::by_long_edge:
    case ids::by_short_edge:
    case ids::fit_box:
    case ids::by_percent:
        s.size_rule = static_cast<t_size_rule>(id - ids::by_width);
        apply_size_unit();
        break;
    case ids::rotate_left90: s.rotation = t_rotation::left90; break;
    case ids::rotate_180: s.rotation = t_rotation::half_turn; break;
    case ids::rotate_right90: s.rotation = t_rotation::right90; break;
    case ids::sample_4_1: s.jpeg_sampling = 2; break;
    case ids::sample_1_1: s.jpeg_sampling = 1; break;
    case ids::markers_discard_all: s.jpeg_markers = t_jpeg_markers::discard_all; break;
    case ids::markers_keep_comments: s.jpeg_markers = t_jpeg_markers::keep_comments; break;
    case ids::markers_keep_all: s.jpeg_markers = t_jpeg_markers::keep_all; break;
    default: break;
    }
}

// Stores the new position and mirrors it in the read-only box beside the slider. The positions fit
// a byte, since no slider goes beyond 100. The two sliders of the shared group write through
// modern_fields(), so the value reaches the format chosen at that moment.
void OutputPage::track_bar_moved(QSlider* slider, int position)
{
    if (slider == level_slider_) {
        settings_.png_level = static_cast<std::uint8_t>(position);
        level_box_->setText(QString::number(position));
    } else if (slider == modern_quality_slider_) {
        *modern_fields().quality = static_cast<std::uint8_t>(position);
        modern_quality_box_->setText(QString::number(position));
    } else if (slider == effort_slider_) {
        *modern_fields().effort = static_cast<std::uint8_t>(position);
        effort_box_->setText(QString::number(position));
    } else {
        settings_.jpeg_quality = static_cast<std::uint8_t>(position);
        quality_box_->setText(QString::number(position));
    }
}

void OutputPage::apply_size_unit()
{
    pixels_label_->setText(settings_.size_rule == t_size_rule::percent ? "%" : ui_text("pixels"));
}

// To be called when the input format changes. An output format that needs JPEG input is replaced
// by its nearest ordinary one: the transform by JPEG, the recompression by JPEG XL. The earlier
// choice is not restored when the input becomes JPEG again.
void OutputPage::apply_transform_rule()
{
    const bool jpeg_input = settings_.input_format == t_input_format::jpeg;
    if (!jpeg_input && settings_.output_format == t_output_format::jpeg_transform) {
        settings_.output_format = t_output_format::jpeg;
        // The tick moves to JPEG before the transform radio is disabled, so the group never shows
        // a greyed-out choice as the active one.
        tick(format_group_, ids::format_jpeg);
        apply_format_rule();
    }
    format_group_->button(ids::format_jpeg_transform)->setEnabled(jpeg_input);
    // The recompression into JPEG XL also needs JPEG input.
    if (!jpeg_input && settings_.output_format == t_output_format::jxl_from_jpeg) {
        settings_.output_format = t_output_format::jxl;
        // The "JPEG XL" radio stands for both formats and stays ticked; the refill only clears the
        // recompression check box.
        show_modern_settings();
        apply_format_rule();
    }
    // Runs even when no format was replaced, since the input format alone can change whether the
    // check box is available.
    apply_recompression_rule();
}

void OutputPage::apply_recompression_rule()
{
    jxl_from_jpeg_check_->setEnabled(
        settings_.input_format == t_input_format::jpeg &&
        (settings_.output_format == t_output_format::jxl || settings_.output_format == t_output_format::jxl_from_jpeg));
}

// Works from the stored settings, except for the two check boxes it reads directly,
// lossless_check_ and on_load_check_; these must already show the current settings. Disabled
// controls keep their values, so an option returns as it was when its format is chosen again.
void OutputPage::apply_format_rule()
{
    const t_output_format format = settings_.output_format;
    const bool png = format == t_output_format::png;
    const bool jpeg = format == t_output_format::jpeg;
    const bool webp = format == t_output_format::webp;
    const bool avif = format == t_output_format::avif;
    const bool jxl = format == t_output_format::jxl;
    const bool from_jpeg = format == t_output_format::jxl_from_jpeg;
    // BMP, PNG, JPEG, WebP, AVIF and JPEG XL decode and re-encode pixels;
    // the lossless transform, the recompression and any unknown number do not.
    const bool pixels = format == t_output_format::bmp || png || jpeg || webp || avif || jxl;
    // The shrink options need both a format that re-encodes pixels and the shrink box ticked.
    // Rotation depends on its own check box alone, so its radios stay available for the lossless
    // transform too.
    const bool shrink = pixels && settings_.shrink_on != 0;
    const bool rotate = settings_.rotate_on != 0;

    comment_check_->setEnabled(png || jpeg);
    comment_button_->setEnabled(png || jpeg);
    for (QWidget* control :
         std::initializer_list<QWidget*>{level_label_, level_box_, level_slider_, interlace_check_, png_gray_check_})
        control->setEnabled(png);
    for (QWidget* control : std::initializer_list<QWidget*>{quality_label_, quality_box_, quality_slider_,
                                                            jpeg_gray_check_, sampling_label_})
        control->setEnabled(jpeg);
    for (QAbstractButton* radio : sampling_group_->buttons())
        radio->setEnabled(jpeg);
    // Shared by ordinary JPEG output and the formats that do not re-encode pixels, unlike the JPEG
    // quality and sampling controls above, which only a fresh encoding uses.
    progressive_check_->setEnabled(jpeg || !pixels);
    segments_label_->setEnabled(!pixels);
    for (QAbstractButton* radio : marker_group_->buttons())
        radio->setEnabled(!pixels);
    sharpen_check_->setEnabled(pixels);
    shrink_check_->setEnabled(pixels);
    for (QAbstractButton* radio : direction_group_->buttons())
        radio->setEnabled(shrink);
    size_box_->setEnabled(shrink);
    box_height_box_->setEnabled(shrink);
    more_rules_label_->setEnabled(shrink);
    pixels_label_->setEnabled(shrink);
    // Loading at a reduced scale replaces the quick method, so that box is greyed out while the
    // other is ticked.
    quick_check_->setEnabled(shrink && !on_load_check_->isChecked());
    on_load_check_->setEnabled(shrink);
    for (QAbstractButton* radio : rotation_group_->buttons())
        radio->setEnabled(rotate);

    // Lossless WebP still takes its quality, as the effort of the search.
    const bool modern = webp || avif || jxl;
    const bool lossless = lossless_check_->isChecked();
    // For example, lossless AVIF greys out the quality controls, lossless WebP keeps them, and PNG
    // disables them whatever the check box shows.
    for (QWidget* control :
         std::initializer_list<QWidget*>{modern_quality_label_, modern_quality_box_, modern_quality_slider_})
        control->setEnabled(modern && (!lossless || webp));
    lossless_check_->setEnabled(modern);
    // The recompression from JPEG has no quality or lossless choice here, but it still uses JPEG
    // XL's effort.
    for (QWidget* control : std::initializer_list<QWidget*>{effort_label_, effort_box_, effort_slider_})
        control->setEnabled(modern || from_jpeg);
    avif_sampling_label_->setEnabled(avif && !lossless);
    for (QAbstractButton* radio : avif_sampling_group_->buttons())
        radio->setEnabled(avif && !lossless);
    // The check box also depends on the output format, so it is refreshed here as well as when the
    // input changes.
    apply_recompression_rule();
}

}  // namespace kelvane
