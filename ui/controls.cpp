/*
 * Builds the controls of a page at fixed pixel rectangles, and afterwards stretches those whose
 * text does not fit. Each maker gives the new control the page as its parent, so the page owns and
 * deletes it. Makers that take an id name the control through control_name, the same spelling
 * find_control searches for. widen_to_texts measures the finished page, comparing what a text
 * needs with the room its neighbours leave, so it has to run after the controls are placed and
 * their texts set.
 */
#include "ui/controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>

#include <algorithm>

namespace kelvane {

QString control_name(int id) { return QStringLiteral("id_%1").arg(id); }

void set_control_id(QWidget* control, int id) { control->setObjectName(control_name(id)); }

QLabel* make_label(QWidget* page, const QString& text, QRect rect)
{
    auto* label = new QLabel(text, page);
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QGroupBox* make_group_box(QWidget* page, const QString& text, QRect rect)
{
    // A frame behind the controls that follow it; it holds none of them, so
    // that every control keeps the page as its parent and its page position.
    auto* group = new QGroupBox(text, page);
    group->setGeometry(rect);
    // Lets clicks through to whatever lies beneath. A control created before the frame is stacked
    // under it and would otherwise get none.
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    return group;
}

QPushButton* make_push_button(QWidget* page, int id, const QString& text, QRect rect)
{
    auto* button = new QPushButton(text, page);
    set_control_id(button, id);
    button->setGeometry(rect);
    // In a QDialog a push button is auto-default at first, and Return could press it; with this
    // off, Return does so only for a button made the default.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* make_check_box(QWidget* page, int id, const QString& text, QRect rect)
{
    auto* check = new QCheckBox(text, page);
    set_control_id(check, id);
    check->setGeometry(rect);
    return check;
}

QRadioButton* make_radio(QWidget* page, QButtonGroup* group, int id, const QString& text, QRect rect)
{
    auto* radio = new QRadioButton(text, page);
    set_control_id(radio, id);
    radio->setGeometry(rect);
    // The id within the group is the control id, so the group's checkedId gives a control id
    // directly.
    group->addButton(radio, id);
    return radio;
}

QLineEdit* make_edit_box(QWidget* page, int id, QRect rect, const t_edit_style& style)
{
    auto* edit = new QLineEdit(page);
    set_control_id(edit, id);
    edit->setGeometry(rect);
    edit->setReadOnly(style.read_only);
    edit->setFrame(style.border);
    edit->setAlignment(style.alignment | Qt::AlignVCenter);
    edit->setTextMargins(0, 0, 0, 0);
    if (!style.border) {
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 0px; }"));
        // A borderless read-only box is a display: Tab passes it by, a
        // click still selects its text to copy.
        if (style.read_only)
            edit->setFocusPolicy(Qt::ClickFocus);
    }
    // The pattern also matches an empty text and sets no upper limit, so whoever reads the number
    // must handle both. It holds back typing and pasting, not setText.
    if (style.digits_only)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

namespace {

// Pixels the control needs to show its whole text, indicator and gap included: a 60-pixel text
// beside a 13-pixel indicator with a 3-pixel gap needs 76. Push buttons, edit boxes and other
// kinds give 0, which makes widen_to_texts leave them alone.
int text_width(const QWidget* control)
{
    const QStyle* style = control->style();
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text().isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(label->text());
    auto* button = qobject_cast<const QAbstractButton*>(control);
    if (button == nullptr || button->text().isEmpty())
        return 0;
    // An ampersand marks the shortcut letter and is not drawn, so it must not be measured.
    const int advance = button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&'));
    if (qobject_cast<const QCheckBox*>(button))
        return style->pixelMetric(QStyle::PM_IndicatorWidth) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) +
               advance;
    if (qobject_cast<const QRadioButton*>(button))
        return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) + advance;
    return 0;
}

// Where a control may reach on its right: the next control beside it, the
// edge of a frame around it, the page's edge.
int free_right_edge(const QWidget* page, const QWidget* control)
{
    constexpr int gap = 4;
    const QRect at = control->geometry();
    int edge = page->width() - gap;
    for (const QWidget* other : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect there = other->geometry();
        // A child that is a window has its geometry in screen coordinates, which cannot be
        // compared with positions on the page.
        if (other == control || other->isWindow())
            continue;
        if (qobject_cast<const QGroupBox*>(other)) {
            if (there.contains(at.topLeft()) && there.right() > at.left())
                edge = std::min(edge, there.right() - gap);
        } else if (there.left() > at.left() && there.top() <= at.bottom() && there.bottom() >= at.top()) {
            // Only left edges and rows are compared, so the result does not depend on how wide
            // either control is now. A neighbour starting at 120 sets the edge to 116.
            edge = std::min(edge, there.left() - gap);
        }
    }
    return edge;
}

}  // namespace

// Frames are never widened and a resize moves only a control's right side, while free_right_edge
// looks at the left sides of the other controls. The order of the loop therefore does not change
// the result.
void widen_to_texts(QWidget* page)
{
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const int needed = text_width(control);
        if (needed <= control->width())
            continue;
        // The edge is the last pixel column the control may cover, hence the + 1: x 10 and edge
        // 116 leave room for 107 pixels.
        const int room = free_right_edge(page, control) - control->x() + 1;
        // Never narrower than before, even when the room is smaller than the present width. A text
        // needing 130 pixels with room for 107 gets 107 and is still cut.
        control->resize(std::max(control->width(), std::min(needed, room)), control->height());
    }
}

QComboBox* make_folder_combo(QWidget* page, int id, QRect rect)
{
    auto* combo = new QComboBox(page);
    set_control_id(combo, id);
    combo->setGeometry(rect);
    // Must come before the completer is removed below, as the line edit that carries it exists
    // only once the box is editable.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setDuplicatesEnabled(true);
    combo->setMaxVisibleItems(8);
    // Typed folder texts stay as typed: no completion from the history.
    combo->setCompleter(nullptr);
    return combo;
}

}  // namespace kelvane
