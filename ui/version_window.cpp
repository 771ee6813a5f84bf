/*
 * Builds a small fixed-size dialog and shows it from its own constructor. Closing it, by the
 * button or the close box, also deletes it, so a caller must not keep the pointer past that.
 */
#include "ui/version_window.h"

#include "ui/control_ids.h"
#include "ui/controls.h"
#include "ui/ui_text.h"

#include <QPushButton>

namespace kelvane {

namespace {

constexpr int client_width = 235;
constexpr int client_height = 104;

}  // namespace

QString version_text() { return QStringLiteral("Kelvane  version " KELVANE_VERSION); }

// qVersion() gives the version of the Qt library loaded at run time, which can differ from the one
// built against.
QString VersionWindow::notice_text() { return ui_text("Running on Qt %1").arg(QString::fromLatin1(qVersion())); }

VersionWindow::VersionWindow(QWidget* main_window)
    : QWidget(main_window, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QString::fromLatin1(version_window_name));
    setWindowTitle(ui_text("Version information"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Set before show(), as a change of modality has no effect on a visible window.
    setWindowModality(Qt::WindowModal);
    setFixedSize(client_width, client_height);

    make_label(this, version_text(), {10, 10, 160, 12});
    make_label(this, notice_text(), {28, 30, 195, 12});
    QPushButton* ok = make_push_button(this, ids::version_ok, "OK", {139, 75, 88, 21});
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    // Centred on the main window's outer rectangle; the version window's
    // frame is as thick as the main window's.
    const QRect main_outer = main_window->frameGeometry();
    const QSize frame = main_outer.size() - main_window->size();
    const QSize outer = QSize(client_width, client_height) + frame;
    const int left = main_outer.x();
    const int top = main_outer.y();
    const int right = left + main_outer.width();
    const int bottom = top + main_outer.height();
    // With a main window of 600 x 500 outside and 590 x 470 inside at (100, 100), the frame is 10
    // x 30, this window 245 x 134 outside, and it goes to (277, 283).
    move((left + right - outer.width()) / 2, (top + bottom - outer.height()) / 2);
    show();
}

}  // namespace kelvane
