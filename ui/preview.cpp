#include "ui/preview.h"

#include "platform/paths.h"
#include "run/run.h"
#include "ui/dib_image.h"
#include "ui/preview_widget.h"
#include "ui/ui_text.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>

namespace kelvane {

Preview::Preview(t_session& session, t_window_ui& ui, PreviewWidget* widget, QLineEdit* size_box,
                 QAbstractItemView* file_list, std::function<bool(const QUrl&)> open_url)
    : QObject(widget), session_(session), ui_(ui), widget_(widget), size_box_(size_box), open_url_(std::move(open_url))
{
    watch_selection(file_list);
}

void Preview::watch_selection(QAbstractItemView* file_list)
{
    // A row counts once, when it becomes both selected and current; the
    // selection and the current row change in either order, and a tick's
    // change is neither, so it loads nothing.
    QItemSelectionModel* selection = file_list->selectionModel();
    auto changed = [this, selection] {
        const QModelIndex current = selection->currentIndex();
        if (!current.isValid() || !selection->isRowSelected(current.row())) {
            active_row_ = QPersistentModelIndex();
            return;
        }
        const QModelIndex row = current.siblingAtColumn(0);
        if (row == active_row_)
            return;
        active_row_ = row;
        update(row.row());
    };
    connect(selection, &QItemSelectionModel::currentRowChanged, this, changed);
    connect(selection, &QItemSelectionModel::selectionChanged, this, changed);
}

void Preview::update(int row)
{
    std::string name;
    bool ticked = false;
    if (!ui_.list_item(row, name, ticked))
        return;
    // The folder box's text is read as the run reads it: a path of at most
    // PATH_MAX - 1 bytes.
    const std::string path = ui_.folder_text(folder_box::input).substr(0, path_text_limit) + "/" + name;
    t_image& image = session_.image;
    QImage shown;
    // A file that does not load counts as a failure, as in a run.
    if (load_image_file(session_.conversion(), path).failed())
        ++session_.run.failure_count;
    else
        shown = image_from_block(image);
    if (!shown.isNull())
        path_ = path;
    else
        image.width = image.height = 0;
    release_image(image);
    shown_size_ = QSize(image.width, image.height);
    if (shown.isNull())
        widget_->clear();
    else
        widget_->show_image(std::move(shown));
    show_size();
}

void Preview::show_size()
{
    size_box_->setText(QString::number(shown_size_.width()) + " x " + QString::number(shown_size_.height()));
}

void Preview::clear()
{
    if (!widget_->shows_image())
        return;
    widget_->clear();
    size_box_->clear();
}

void Preview::open()
{
    if (path_.empty())
        return;
    if (!open_url_(QUrl::fromLocalFile(QString::fromStdString(path_))))
        ui_.message_box(ui_string("The file could not be opened."), "Error", message_icon::error);
}

}  // namespace kelvane
