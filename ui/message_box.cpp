/*
 * Fills a message box supplied by the caller with text, icon, caption and one OK button; showing
 * it is left to the caller.
 */
#include "ui/message_box.h"

#include <QMessageBox>

namespace kelvane {

namespace {

QMessageBox::Icon box_icon(message_icon icon)
{
    switch (icon) {
    case message_icon::warning: return QMessageBox::Warning;
    case message_icon::error: return QMessageBox::Critical;
    default: return QMessageBox::Information;
    }
}

}  // namespace

void fill_message_box(QMessageBox& box, const std::string& text, const std::string& caption, message_icon icon,
                      const std::string& details)
{
    // The core's texts break lines with "\r\n"; the box wants "\n" alone.
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setIcon(box_icon(icon));
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(shown);
    // Without this Qt would guess the format, and text that looks like markup would be rendered
    // instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok);
    if (!details.empty())
        box.setDetailedText(QString::fromStdString(details));
}

}  // namespace kelvane
