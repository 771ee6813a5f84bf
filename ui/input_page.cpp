/*
 * Builds the input page at fixed pixel positions and turns each wired click into a control id for
 * the owner's callback; the page acts on none of them itself. The stored input format is read
 * once, to tick the matching radio, and a later click changes it only through the callback, which
 * can translate the id with filter_code. The table shows files_, a model held by the page, which
 * the window reaches through files().
 */
#include "ui/input_page.h"

#include "ui/control_ids.h"
#include "ui/controls.h"
#include "ui/preview_widget.h"
#include "ui/ui_text.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <algorithm>

namespace kelvane {

namespace {

// Column widths of the file list: name, size, modified, attributes.
constexpr int column_widths[] = {125, 55, 116, 43};
constexpr int row_height = 17;

// Home and End go to the first and the last file, as in any list; a table
// would take them to its first and last column.
class FileListView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // An empty list goes to the base class, since its last row would be -1.
        if ((action == MoveHome || action == MoveEnd) && model()->rowCount() > 0) {
            const int row = action == MoveHome ? 0 : model()->rowCount() - 1;
            // The current column is kept. With no current cell it is -1, which would make an
            // invalid index, so column 0 is used instead.
            return model()->index(row, std::max(currentIndex().column(), 0));
        }
        return QTableView::moveCursor(action, modifiers);
    }
};

}  // namespace

// The reverse of the switch in the constructor, so a new format needs a case in both. An id
// without a case, filter_all among them, means all formats.
t_input_format InputPage::filter_code(int id)
{
    switch (id) {
    case ids::filter_bmp: return t_input_format::bmp;
    case ids::filter_png: return t_input_format::png;
    case ids::filter_jpeg: return t_input_format::jpeg;
    case ids::filter_plugin: return t_input_format::plugin;
    default: return t_input_format::all;
    }
}

InputPage::InputPage(QWidget* tab_control, t_settings& settings, const t_folder_settings& folders,
                     std::function<void(int)> command)
    : QWidget(tab_control), settings_(settings), files_(this)
{
    auto wire = [&](QAbstractButton* button, int id) {
        // The callback is copied into each connection because the constructor's parameter is gone
        // by the time a button is clicked. clicked comes from the user and not from setChecked, so
        // ticking the stored format below sends no command.
        connect(button, &QAbstractButton::clicked, this, [command, id] { command(id); });
    };

    make_label(this, ui_text("Folder"), {10, 16, 40, 15});
    folder_combo_ = make_folder_combo(this, ids::input_folder, {56, 13, 475, 20});
    for (const std::string& folder : folders.input_history)
        if (!folder.empty())
            folder_combo_->addItem(QString::fromStdString(folder));
    // The first item added to an empty combo box becomes current and fills its text; this blanks
    // the box again, so that a history entry is not taken for the chosen folder.
    folder_combo_->setEditText({});
    wire(make_push_button(this, ids::input_folder_set, ui_text("Browse"), {535, 12, 40, 21}), ids::input_folder_set);

    make_group_box(this, ui_text("Format"), {372, 49, 202, 76});
    filter_group_ = new QButtonGroup(this);
    const struct {
        int id;
        QString text;
        QRect rect;
    } filters[] = {
        {ids::filter_bmp, "BMP", {390, 70, 50, 16}},
        {ids::filter_png, "PNG", {450, 70, 50, 16}},
        {ids::filter_jpeg, "JPEG", {510, 70, 50, 16}},
        {ids::filter_plugin, ui_text("Plug-ins"), {450, 95, 65, 16}},
        {ids::filter_all, ui_text("All"), {390, 95, 50, 16}},
    };
    for (const auto& filter : filters) {
        QRadioButton* radio = make_radio(this, filter_group_, filter.id, filter.text, filter.rect);
        wire(radio, filter.id);
    }
    // Any number other than the four named ones ticks "すべて".
    int ticked = ids::filter_all;
    switch (settings_.input_format) {
    case t_input_format::bmp: ticked = ids::filter_bmp; break;
    case t_input_format::png: ticked = ids::filter_png; break;
    case t_input_format::jpeg: ticked = ids::filter_jpeg; break;
    case t_input_format::plugin: ticked = ids::filter_plugin; break;
    case t_input_format::all: break;
    }
    // button() returns null for an id the group does not hold, so each id that ticked can take
    // must have a radio in the table above.
    filter_group_->button(ticked)->setChecked(true);

    build_list_view();

    preview_ = new PreviewWidget(this);
    image_size_box_ = make_edit_box(this, ids::image_size, {372, 342, 202, 12},
                                    {.read_only = true, .border = false, .alignment = Qt::AlignHCenter});

    make_label(this, ui_text("All check boxes"), {10, 342, 105, 15});
    wire(make_push_button(this, ids::tick_all, "ON", {120, 340, 40, 17}), ids::tick_all);
    wire(make_push_button(this, ids::untick_all, "OFF", {164, 340, 40, 17}), ids::untick_all);
    make_label(this, ui_text("Files:"), {250, 342, 50, 15});
    count_box_ = make_edit_box(this, ids::file_count, {304, 342, 116, 12}, {.read_only = true, .border = false});
}

void InputPage::build_list_view()
{
    file_list_ = new FileListView(this);
    set_control_id(file_list_, ids::file_list);
    file_list_->setGeometry(6, 55, 360, 282);
    // The model supplies the columns, so it must be set before the widths below: resizing a
    // section that does not exist does nothing. The view does not take ownership of it.
    file_list_->setModel(&files_);
    file_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    file_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    file_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next control; the arrows move within it.
    file_list_->setTabKeyNavigation(false);
    file_list_->setShowGrid(true);
    file_list_->setWordWrap(false);
    file_list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    file_list_->setTextElideMode(Qt::ElideRight);
    file_list_->verticalHeader()->hide();
    // Fixed row heights keep a list of thousands of rows cheap to lay out.
    file_list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    file_list_->verticalHeader()->setDefaultSectionSize(row_height);
    QHeaderView* header = file_list_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    // The widths add up to 339 of the list's 360 pixels. The count 4 must match column_widths.
    for (int column = 0; column < 4; ++column)
        header->resizeSection(column, column_widths[column]);
}

}  // namespace kelvane
