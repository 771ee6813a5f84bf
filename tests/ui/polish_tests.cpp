// What users of a desktop list and dialog expect: displays that show their
// widest value whole, End and Home in the file list, Tab passing the
// read-only displays, a disabled colour swatch that looks disabled, a
// details pane wide enough for its lines, Return in a number box.
#include "tests/support/temp_dir.h"
#include "tests/ui/page_probe.h"
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/control_ids.h"
#include "ui/message_box.h"
#include "ui/tab_control.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>

#include <filesystem>

namespace kelvane {

using namespace page_probe;

namespace {

// The room a line edit gives its text: its contents less the margin of 2
// pixels a side that QLineEdit keeps.
bool shows_whole(const QLineEdit* edit)
{
    // Margins set on the edit itself come off in addition to the fixed 4 pixels. With contents 30
    // wide and no such margins, 26 pixels remain, and a text 27 wide counts as cut off.
    const QMargins margins = edit->textMargins();
    const int room = edit->contentsRect().width() - margins.left() - margins.right() - 4;
    return edit->fontMetrics().horizontalAdvance(edit->text()) <= room;
}

// Keys sent by the tests below depend on real focus, so the window must be active before the
// widget is focused: QApplication::focusWidget reports a widget only in the active window. A
// failed check returns from this helper only, and the calling test continues although it is marked
// as failed.
void make_active(QWidget& window, QWidget* focus)
{
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    focus->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), focus);
}

}  // namespace

// The slots work on real widgets with simulated keys and clicks and on measured or drawn pixels,
// so their results depend on the font and style in use; expected sizes and greys are therefore
// taken from the widgets, not written as numbers.
class PolishTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Moves the sliders to their ends and reads the displays, so it checks two things: that the
    // display follows its slider, and that the text then fits.
    void the_level_and_quality_displays_show_their_widest_values_whole()
    {
        WindowFixture fixture;
        fixture.open();
        for (const auto& [slider, display, widest] :
             {std::tuple{ids::level_slider, ids::level_display, "9"},
              std::tuple{ids::quality_slider, ids::quality_display, "100"},
              std::tuple{ids::modern_quality_slider, ids::modern_quality_display, "100"}}) {
            fixture.control<QSlider>(slider)->setValue(fixture.control<QSlider>(slider)->maximum());
            auto* shown = fixture.control<QLineEdit>(display);
            QCOMPARE(shown->text(), QString(widest));
            QVERIFY2(shows_whole(shown), widest);
        }
    }

    void home_and_end_go_to_the_first_and_last_file()
    {
        TempDir files;
        write_bmp_files(files.file("in"), "f", 5);
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\n");
        fixture.open();
        auto* list = fixture.control<QTableView>(ids::file_list);
        // Starts on a row that is neither first nor last, and in the second column. QTableView by
        // itself moves within the row on End and Home; keeping column 1 while the row changes
        // shows that this has been replaced.
        list->setCurrentIndex(list->model()->index(1, 1));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->currentIndex().row(), 4);
        QCOMPARE(list->currentIndex().column(), 1);
        // The current cell alone is not enough; the whole row must be selected too. The empty
        // braces stand for the root index of a flat list.
        QVERIFY(list->selectionModel()->isRowSelected(4, {}));
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(list->currentIndex().row(), 0);
        // Sent from row 0, where the Home key has just led, so Ctrl+End has to do the whole way to
        // row 4.
        QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(list->currentIndex().row(), 4);
    }

    void tab_passes_the_read_only_displays()
    {
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        // The order matters: the last check of the loop picks entry tab * 2, that is the image
        // size for tab 0 and the level display for tab 1, the one that can be clicked there.
        const std::vector<QWidget*> displays = {
            fixture.control<QWidget>(ids::image_size), fixture.control<QWidget>(ids::file_count),
            fixture.control<QWidget>(ids::level_display), fixture.control<QWidget>(ids::quality_display)};
        for (int tab : {0, 1}) {
            window.tabs()->tab_bar()->setCurrentIndex(tab);
            QWidget* start = fixture.control<QWidget>(tab == 0 ? ids::input_folder_set : ids::output_folder_set);
            make_active(window, start);
            std::vector<QWidget*> visited;
            // Tabs on until the focus is back at the start. The empty test keeps back() from being
            // called before the first step, and the limit of 60 turns a focus chain that never
            // closes into a failed comparison instead of an endless loop.
            for (int step = 0; step < 60 && (visited.empty() || visited.back() != start); ++step) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                visited.push_back(QApplication::focusWidget());
            }
            QCOMPARE(visited.back(), start);  // round the whole window
            for (QWidget* display : displays)
                QVERIFY(std::find(visited.begin(), visited.end(), display) == visited.end());
            // A click still selects a display's text to copy.
            QVERIFY(displays[static_cast<std::size_t>(tab) * 2]->focusPolicy() & Qt::ClickFocus);
        }
    }

    void the_disabled_colour_swatch_looks_disabled()
    {
        WindowFixture fixture("[SImg]\nAlphaBG=1\nAlphaColor=FF0000\n");
        fixture.open();
        show_tab(fixture, options_tab);
        auto* swatch = fixture.control<QWidget>(ids::alpha_colour_swatch);
        // Draws the swatch into an image and takes the middle pixel, away from any border. It is
        // called afresh after each click, since the colour is read from the drawing and not from a
        // setting.
        auto centre = [&] {
            const QImage drawn = swatch->grab().toImage();
            return QColor(drawn.pixel(drawn.width() / 2, drawn.height() / 2));
        };
        QCOMPARE(centre(), QColor(255, 0, 0));
        fixture.click(ids::alpha_background);
        QVERIFY(!swatch->isEnabled());
        const QColor faded = centre();
        // This local name hides the helper function page for the rest of the test.
        const QColor page = swatch->palette().color(QPalette::Disabled, QPalette::Button);
        // Nearer the page's grey than the colour itself.
        QVERIFY2(faded.red() < 255 && faded.green() > 0 && faded.blue() > 0, qPrintable(faded.name()));
        // Green is 0 in the pure red, so the right side is the red's own distance from the page.
        // With a page green of 240, say, a faded green of 200 is 40 away and passes against 240.
        QVERIFY(std::abs(faded.green() - page.green()) < std::abs(0 - page.green()));
        fixture.click(ids::alpha_background);
        QCOMPARE(centre(), QColor(255, 0, 0));
    }

    void the_details_pane_is_as_wide_as_its_longest_line()
    {
        const std::string longest = "a-long-file-name-from-a-camera-0001.jpg: the file's data end before the "
                                    "picture does (cut short)";
        QMessageBox box;
        // The short line comes first, so a pane measured by its first line would be too narrow and
        // fail.
        fill_message_box(box, "入力ファイル数  2", "変換終了", message_icon::information,
                         "b.jpg: short\n" + longest + "\n");
        // Shown without exec, which would block here until someone closed the box.
        box.show();
        auto* pane = box.findChild<QTextEdit*>();
        QVERIFY(pane != nullptr);
        // With wrapping on, a long line would be folded to fit and the width would say nothing.
        QCOMPARE(pane->lineWrapMode(), QTextEdit::NoWrap);
        QPushButton* details = nullptr;
        // QMessageBox adds the details button itself and gives it no name, so it is found by its
        // role.
        for (QAbstractButton* button : box.buttons())
            if (box.buttonRole(button) == QMessageBox::ActionRole)
                details = qobject_cast<QPushButton*>(button);
        QVERIFY(details != nullptr);
        details->click();
        QTRY_VERIFY(pane->isVisible());
        // The viewport is measured because it is the part that shows text, without the frame and
        // any scroll bar.
        QVERIFY2(pane->viewport()->width() >= pane->fontMetrics().horizontalAdvance(QString::fromStdString(longest)),
                 qPrintable(QString::number(pane->viewport()->width())));
        box.close();
    }

    void ctrl_tab_and_ctrl_page_keys_go_through_the_tabs()
    {
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        QTabBar* tabs = window.tabs()->tab_bar();
        make_active(window, fixture.control<QWidget>(ids::convert));
        QWidget* focus = QApplication::focusWidget();
        // The rows build on each other: from tab 0 the keys lead to 1, 2, 1, 0, then backwards
        // past the first to 4, and forwards past the last to 0. Shift+Tab is given as Key_Backtab,
        // the key Qt reports for it.
        const struct {
            int key;
            Qt::KeyboardModifiers held;
            int tab;
        } presses[] = {{Qt::Key_Tab, Qt::ControlModifier, 1},
                       {Qt::Key_PageDown, Qt::ControlModifier, 2},
                       {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
                       {Qt::Key_PageUp, Qt::ControlModifier, 0},
                       {Qt::Key_PageUp, Qt::ControlModifier, 4},
                       {Qt::Key_Tab, Qt::ControlModifier, 0}};
        for (const auto& press : presses) {
            QTest::keyClick(focus, static_cast<Qt::Key>(press.key), press.held);
            QCOMPARE(tabs->currentIndex(), press.tab);
        }
    }

    void return_in_a_number_box_starts_no_run()
    {
        TempDir files;
        write_bmp_files(files.file("in"), "f", 2);
        std::filesystem::create_directories(files.file("out"));
        // SetName=1 turns on numbered names; otherwise the digits box would be disabled and could
        // not take the focus.
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\nOPSet=2\nOSPath=" + files.file("out") +
                              "\n[SImg]\nSetName=1\n");
        MainWindow& window = fixture.open();
        for (const auto& [tab, id] :
             {std::pair{options_tab, ids::threads_box}, std::pair{name_tab, ids::digits_spin}}) {
            show_tab(fixture, tab);
            auto* box = fixture.control<QSpinBox>(id);
            make_active(window, box);
            // Selecting first makes the typed 3 replace the old text. Added to a 1 it would make
            // 13, beyond the digits box's limit of 4.
            box->selectAll();
            QTest::keyClicks(box, "3");
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(box->value(), 3);  // the number is taken
            QVERIFY(fixture.messages.empty());
            // Looks at the output folder as well as at the messages, so that a run that wrote
            // files without reporting would also be caught.
            QCOMPARE(std::distance(std::filesystem::directory_iterator(files.file("out")), {}), 0);
        }
        // Elsewhere Return still converts.
        make_active(window, fixture.control<QWidget>(ids::convert));
        // The counter-check: the same key in the same window does start a run from the button, so
        // the silence above is due to the number boxes and not to a key that never arrived.
        QTest::keyClick(fixture.control<QWidget>(ids::convert), Qt::Key_Return);
        QCOMPARE(fixture.messages.size(), std::size_t{1});
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::PolishTests)
#include "polish_tests.moc"
