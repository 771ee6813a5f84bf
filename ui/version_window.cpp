/*
 * Builds a small modal dialog whose constructor does everything: it sets the window flags, adds
 * the children, places the window and shows it. No pointer to a child is kept, since Qt's parent
 * links own them. The open_url callback passes through the constructor into the link label, which
 * calls it on a press.
 */
#include "ui/version_window.h"

#include "ui/control_ids.h"
#include "ui/controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace kelvane {

namespace {

constexpr int client_width = 235;
constexpr int client_height = 104;

// The web address in pure blue, no underline, a hand pointer over it only;
// a left press opens it and reports nothing.
class LinkLabel : public QWidget {
public:
    LinkLabel(QWidget* window, std::function<bool(const QUrl&)> open_url)
        : QWidget(window), open_url_(std::move(open_url))
    {
        set_control_id(this, ids::version_link);
        setGeometry(22, 52, 153, 12);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QColor(0, 0, 255));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(web_page));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // open_url_ must hold a target, as calling an empty std::function throws.
        if (event->button() == Qt::LeftButton)
            open_url_(QUrl(QString::fromLatin1(web_page)));
    }

private:
    std::function<bool(const QUrl&)> open_url_;
};

}  // namespace

QString VersionWindow::notice_text()
{
    // qVersion() gives the version of the Qt library loaded at run time, which can differ from the
    // one compiled against.
    return QStringLiteral("Qt %1 で動作しています").arg(QString::fromLatin1(qVersion()));
}

VersionWindow::VersionWindow(QWidget* main_window, std::function<bool(const QUrl&)> open_url)
    : QWidget(main_window, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QString::fromLatin1(version_window_name));
    setWindowTitle("バージョン情報");
    // Closing frees the window, so it must be created with new and not used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Must be set before show(), as a change on a visible window has no effect until it is shown
    // again.
    setWindowModality(Qt::WindowModal);
    setFixedSize(client_width, client_height);

    make_label(this, QString::fromLatin1(version_text), {10, 10, 160, 12});
    make_label(this, notice_text(), {28, 30, 195, 12});
    QPushButton* ok = make_push_button(this, ids::version_ok, "OK", {139, 75, 88, 21});
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    new LinkLabel(this, std::move(open_url));

    // Centred on the main window's outer rectangle; the version window's
    // frame is as thick as the main window's.
    const QRect main_outer = main_window->frameGeometry();
    // For example, an 800 x 600 main window with outer rectangle (100, 100), 816 x 639, gives a 16
    // x 39 frame, an outer size of 251 x 143 and a position of (382, 348).
    const QSize frame = main_outer.size() - main_window->size();
    const QSize outer = QSize(client_width, client_height) + frame;
    const int left = main_outer.x();
    const int top = main_outer.y();
    const int right = left + main_outer.width();
    const int bottom = top + main_outer.height();
    move((left + right - outer.width()) / 2, (top + bottom - outer.height()) / 2);
    show();
}

}  // namespace kelvane
