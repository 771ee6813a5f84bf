// The comment dialog "コメント作成": edits the program-wide comment text.
// "OK" takes the text (at most 31,999 bytes), "キャンセル" and the close box
// keep the old one; Esc does nothing and Return is a line break.
#pragma once

#include "records/settings.h"

#include <QDialog>

#include <string>

class QPlainTextEdit;

namespace kelvane {

class CommentDialog : public QDialog {
public:
    // Results of exec(): the button that ended the dialog, 0 for the close box.
    static constexpr int closed = 0;

    CommentDialog(QWidget* owner, std::string& comment);

    QPlainTextEdit* text_box() const { return text_box_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::string& comment_;
    QPlainTextEdit* text_box_ = nullptr;
};

// The first bytes of the text, at most limit of them, never cutting a
// UTF-8 character in two.
std::string truncate_utf8(const std::string& text, std::size_t limit);

}  // namespace kelvane
