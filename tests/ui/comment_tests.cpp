// The comment dialog: OK takes the text (31,999 bytes at most), キャンセル
// and the close box keep the old one, Esc does nothing, Return breaks lines.
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/comment_dialog.h"
#include "ui/control_ids.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

namespace kelvane {

namespace {

// Text typed through an input method: one key event carrying it all.
void type_text(QWidget* widget, const QString& text)
{
    // sendEvent delivers the event before it returns and does not take ownership, so the event can
    // live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
}

}  // namespace

// Most tests build the dialog around a local string and check both the result code and that
// string, since OK is the only way out that may change it. The last test goes through the main
// window instead.
class CommentTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ok_takes_the_text_with_its_line_breaks()
    {
        std::string comment = "old";
        CommentDialog dialog(nullptr, comment);
        dialog.show();
        QCOMPARE(dialog.text_box()->toPlainText(), QString("old"));
        // End puts the cursor behind "old"; otherwise the line break and the new text would land
        // in front of it.
        QTest::keyClick(dialog.text_box(), Qt::Key_End);
        QTest::keyClick(dialog.text_box(), Qt::Key_Return);
        type_text(dialog.text_box(), "二行目");
        // Return in the text box must not have pressed OK, so the dialog is still open before the
        // click.
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(find_control<QPushButton>(&dialog, ids::comment_ok), Qt::LeftButton);
        QCOMPARE(dialog.result(), ids::comment_ok);
        QCOMPARE(comment, std::string("old\n二行目"));
    }

    void esc_is_ignored_and_cancel_keeps_the_old_text()
    {
        std::string comment = "old";
        CommentDialog dialog(nullptr, comment);
        dialog.show();
        // The text is changed first, so that there is something for cancel to throw away.
        QTest::keyClicks(dialog.text_box(), "new");
        // Esc goes to the text box and then to the dialog itself, so neither path may close it.
        QTest::keyClick(dialog.text_box(), Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(find_control<QPushButton>(&dialog, ids::comment_cancel), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), ids::comment_cancel);
        QCOMPARE(comment, std::string("old"));
    }

    void return_on_a_focused_button_presses_that_button()
    {
        // The outcome has to follow the focused button. With cancel focused, Return leaves "old"
        // although the box already says "new"; with OK focused it stores "new".
        struct {
            int focused;
            int result;
            const char* comment;
        } cases[] = {
            {ids::comment_cancel, ids::comment_cancel, "old"},
            {ids::comment_ok, ids::comment_ok, "new"},
        };
        for (const auto& c : cases) {
            std::string comment = "old";
            CommentDialog dialog(nullptr, comment);
            dialog.show();
            // The window has to be on screen before a button can be given the focus.
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.text_box()->setPlainText("new");
            auto* button = find_control<QPushButton>(&dialog, c.focused);
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Return);
            QCOMPARE(dialog.result(), c.result);
            QCOMPARE(comment, std::string(c.comment));
        }
    }

    void the_close_box_keeps_the_old_text()
    {
        std::string comment = "old";
        CommentDialog dialog(nullptr, comment);
        dialog.show();
        dialog.text_box()->setPlainText("new");
        // The box again holds a changed text, so an unchanged comment proves that closing stored
        // nothing.
        dialog.close();
        QCOMPARE(dialog.result(), CommentDialog::closed);
        QCOMPARE(comment, std::string("old"));
    }

    void ok_keeps_at_most_31999_bytes_and_whole_characters()
    {
        // One text over the limit, one exactly at it, and one whose characters do not divide it
        // evenly. In the last, 10,666 characters fill 31,998 bytes, and the one byte left stays
        // unused rather than taking part of a character.
        struct {
            QString typed;
            std::size_t kept;
        } cases[] = {
            {QString(40000, 'a'), 31999},
            {QString(31999, 'a'), 31999},
            {QString(20000, QChar(0x3042)), 31998},  // "あ" is three bytes: 10,666 of them
        };
        for (const auto& c : cases) {
            std::string comment;
            CommentDialog dialog(nullptr, comment);
            dialog.show();
            dialog.text_box()->setPlainText(c.typed);
            QTest::mouseClick(find_control<QPushButton>(&dialog, ids::comment_ok), Qt::LeftButton);
            QCOMPARE(comment.size(), c.kept);
            // Decoding replaces a broken sequence with another character, so a cut one would not
            // come back as the same bytes.
            QVERIFY(QString::fromStdString(comment).toStdString() == comment);  // valid UTF-8
        }
    }

    void the_comment_button_opens_the_dialog_modally_over_the_main_window()
    {
        WindowFixture fixture("[SImg]\nOFmt=1\n");
        fixture.open();
        bool was_modal = false;
        // The click further down does not return until the dialog has closed, so the work inside
        // the dialog is queued beforehand. The timer fires in the dialog's own event loop, and the
        // locals captured by reference are still alive then.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            // The parent is compared here, while the dialog exists, and the answer is checked
            // after the click has returned.
            was_modal = dialog->parentWidget() == &fixture.window();
            type_text(find_control<QPlainTextEdit>(dialog, ids::comment_text), "メモ");
            // Return inside the dialog is a line break, not a conversion.
            QTest::keyClick(find_control<QPlainTextEdit>(dialog, ids::comment_text), Qt::Key_Return);
            QTest::mouseClick(find_control<QPushButton>(dialog, ids::comment_ok), Qt::LeftButton);
        });
        fixture.click(ids::comment_button);
        QVERIFY(was_modal);
        // The line break at the end shows that Return was typed into the text, and the empty
        // message list that no message box came up.
        QCOMPARE(fixture.program.comment, std::string("メモ\n"));
        QVERIFY(fixture.messages.empty());
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::CommentTests)
#include "comment_tests.moc"
