#include "ui/comment_dialog.h"

#include "ui/control_ids.h"
#include "ui/controls.h"
#include "ui/ui_text.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kelvane {

namespace {

// The dialog's layout is in dialog units of its 9-point font: 1.5 pixels each.
QRect dialog_units(int x, int y, int width, int height)
{
    auto px = [](int units) { return units * 3 / 2; };
    return {px(x), px(y), px(width), px(height)};
}

}  // namespace

std::string truncate_utf8(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

CommentDialog::CommentDialog(QWidget* owner, std::string& comment)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      comment_(comment)
{
    setWindowTitle(ui_text("Comment"));
    setModal(true);
    setFixedSize(dialog_units(0, 0, 196, 178).size());

    QPushButton* ok = make_push_button(this, ids::comment_ok, "OK", dialog_units(88, 160, 50, 14));
    ok->setDefault(true);
    QPushButton* cancel =
        make_push_button(this, ids::comment_cancel, ui_text("Cancel"), dialog_units(142, 160, 50, 14));
    // As in any dialog, a button with the focus is the one Return presses.
    ok->setAutoDefault(true);
    cancel->setAutoDefault(true);
    text_box_ = new QPlainTextEdit(this);
    set_control_id(text_box_, ids::comment_text);
    text_box_->setAccessibleName(ui_text("Comment"));
    text_box_->setGeometry(dialog_units(4, 5, 188, 150));
    text_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_box_->setTabChangesFocus(true);
    text_box_->setPlainText(QString::fromStdString(comment_));
    text_box_->setFocus();

    connect(ok, &QPushButton::clicked, this, [this] {
        comment_ = truncate_utf8(text_box_->toPlainText().toStdString(), comment_limit);
        done(ids::comment_ok);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ids::comment_cancel); });
}

void CommentDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc is not a way out of this dialog; Return reaches the text box first.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CommentDialog::closeEvent(QCloseEvent* event)
{
    done(closed);
    event->accept();
}

}  // namespace kelvane
