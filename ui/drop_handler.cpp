#include "ui/drop_handler.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace kelvane {

namespace {

// The first dropped item, when it is a local path; further items are ignored.
QString first_local_file(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    return urls.isEmpty() || !urls.first().isLocalFile() ? QString() : urls.first().toLocalFile();
}

}  // namespace

DropHandler::DropHandler(QWidget* main_window, std::function<void(const std::string&)> dropped)
    : QObject(main_window), dropped_(std::move(dropped))
{
    // Edit boxes would take a dropped path as text; a drop anywhere on the
    // window goes to the window instead.
    for (QWidget* control : main_window->findChildren<QWidget*>())
        control->setAcceptDrops(false);
    main_window->setAcceptDrops(true);
    main_window->installEventFilter(this);
}

bool DropHandler::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (first_local_file(drag->mimeData()).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString path = first_local_file(drop->mimeData());
        if (path.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The file's name as the file system spells it.
        const std::string bytes = QFile::encodeName(path).toStdString();
        QMetaObject::invokeMethod(
            this, [this, bytes] { dropped_(bytes); }, Qt::QueuedConnection);
        return true;
    }
    default: return false;
    }
}

}  // namespace kelvane
