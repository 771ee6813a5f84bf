#include "ui/message_box.h"

#include "ui/ui_text.h"

#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>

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

// The details pane as wide as its longest line, up to most of the screen,
// one reason a line: they wrap no more, and longer ones scroll.
void widen_details(QMessageBox& box, const QString& lines)
{
    auto* pane = box.findChild<QTextEdit*>();
    if (pane == nullptr)
        return;
    pane->setLineWrapMode(QTextEdit::NoWrap);
    int longest = 0;
    for (const QString& line : lines.split('\n'))
        longest = std::max(longest, pane->fontMetrics().horizontalAdvance(line));
    const int margins = 2 * (pane->frameWidth() + static_cast<int>(pane->document()->documentMargin())) +
                        pane->verticalScrollBar()->sizeHint().width();
    const QScreen* screen = box.screen();
    const int most = screen ? screen->availableGeometry().width() * 3 / 4 : 800;
    pane->setMinimumWidth(std::min(longest + margins, most));
}

}  // namespace

void fill_message_box(QMessageBox& box, const std::string& text, const std::string& caption, message_icon icon,
                      const std::string& details)
{
    // The core's texts break lines with "\r\n"; the box wants "\n" alone.
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setIcon(box_icon(icon));
    // "Error" of the core and the window is a caption in the window's language.
    box.setWindowTitle(ui_text(caption.c_str()));
    box.setText(shown);
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok);
    if (!details.empty()) {
        const QString lines = QString::fromStdString(details);
        box.setDetailedText(lines);
        widen_details(box, lines);
    }
}

}  // namespace kelvane
