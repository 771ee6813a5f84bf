// The preview of the input page: a row of the file list that becomes the
// selected and focused one is loaded with the run's load step, shown in the
// preview window, and its size written under it; the image block is released
// at once, only the shown picture stays. A double-click opens the last file
// shown with the desktop's handler.
#pragma once

#include "run/session.h"
#include "window/window_ui.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QSize>
#include <QUrl>

#include <functional>
#include <string>

class QAbstractItemView;
class QLineEdit;

namespace kelvane {

class PreviewWidget;

class Preview : public QObject {
public:
    // open_url asks the desktop to open a URL; false when it could not.
    Preview(t_session& session, t_window_ui& ui, PreviewWidget* widget, QLineEdit* size_box,
            QAbstractItemView* file_list, std::function<bool(const QUrl&)> open_url);

    // Loads and shows the row's file: the input folder box's text, "/", the
    // row's name.
    void update(int row);
    // When a picture is shown: empties the preview and the size box. The
    // last path stays, so a double-click still opens that file.
    void clear();
    void open();

    const std::string& path() const { return path_; }
    // The size of the last file shown, 0 x 0 after one that did not load.
    QSize shown_size() const { return shown_size_; }

private:
    void watch_selection(QAbstractItemView* file_list);
    void show_size();

    t_session& session_;
    t_window_ui& ui_;
    PreviewWidget* widget_;
    QLineEdit* size_box_;
    std::function<bool(const QUrl&)> open_url_;
    std::string path_;
    QSize shown_size_{0, 0};
    // Column 0 of the row last made selected and current; it follows the
    // row through insertions and goes with it.
    QPersistentModelIndex active_row_;
};

}  // namespace kelvane
