// The input folder the user typed against the one the list shows: Return and
// 変換 list the typed folder first, the next press converts it; and the keys
// of the file list: Tab leaves it, the arrows move within it.
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/control_ids.h"
#include "ui/input_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include <filesystem>

namespace kelvane {

namespace {

// An old folder listed at start-up and a new one with other names, one name shared.
struct TwoFolders {
    // Afterwards old holds old0.bmp to old4.bmp, and new holds new0.bmp to new2.bmp plus old0.bmp.
    // The second call for new adds to the folder made by the first. The different counts, 5 and 4,
    // help to tell the two listings apart.
    TwoFolders()
    {
        write_bmp_files(files.file("old"), "old", 5);
        write_bmp_files(files.file("new"), "new", 3);
        write_bmp_files(files.file("new"), "old", 1);
        std::filesystem::create_directory(files.file("out"));
    }
    // Both folder choices are 2, which starts the boxes from ISPath and OSPath, so the old folder
    // is listed at start-up and conversion writes to out.
    std::string settings() const
    {
        return "[Awin]\nIPSet=2\nOPSet=2\nISPath=" + files.file("old") + "\nOSPath=" + files.file("out") +
               "\nEndMes=1\n";
    }
    TempDir files;
};

// Changes the text alone, without Return, so that the box can name another folder than the one
// listed.
void type_input_folder(WindowFixture& fixture, const std::string& folder)
{
    fixture.control<QComboBox>(ids::input_folder)->setEditText(QString::fromStdString(folder));
}

void press_return_in_the_input_box(WindowFixture& fixture)
{
    QLineEdit* edit = fixture.control<QComboBox>(ids::input_folder)->lineEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class TypedFolderTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with the test below by the _data suffix and runs that test once for each
    // row, each time with new folders and a new window.
    void a_typed_folder_is_listed_before_it_is_converted_data()
    {
        QTest::addColumn<bool>("by_return");
        QTest::newRow("変換") << false;
        QTest::newRow("Return") << true;
    }

    void a_typed_folder_is_listed_before_it_is_converted()
    {
        QFETCH(bool, by_return);
        TwoFolders two;
        WindowFixture fixture(two.settings());
        fixture.open();
        QCOMPARE(fixture.listed().size(), std::size_t{5});
        auto press = [&] {
            if (by_return)
                press_return_in_the_input_box(fixture);
            else
                fixture.click(ids::convert);
        };

        type_input_folder(fixture, two.files.file("new"));
        // First press: the typed folder differs from the listed one, so the list changes, and
        // neither a message nor an output file may appear.
        press();
        QCOMPARE(fixture.listed(), (std::vector<std::string>{"new0.bmp", "new1.bmp", "new2.bmp", "old0.bmp"}));
        QVERIFY(fixture.messages.empty());
        QCOMPARE(folder_entries(two.files.file("out")), std::vector<std::string>{});

        // The next press converts what the list shows, from the typed folder.
        press();
        QCOMPARE(folder_entries(two.files.file("out")),
                 (std::vector<std::string>{"new0.bmp", "new1.bmp", "new2.bmp", "old0.bmp"}));
        QCOMPARE(read_file_bytes(two.files.file("out/old0.bmp")), read_file_bytes(two.files.file("new/old0.bmp")));
    }

    void a_typed_text_that_is_no_folder_goes_to_the_run_and_its_message()
    {
        TwoFolders two;
        WindowFixture fixture(two.settings());
        fixture.open();
        // This path was never created, so there is nothing to list first; the single press already
        // reaches the run, which reports the folder.
        type_input_folder(fixture, two.files.file("missing"));
        fixture.click(ids::convert);
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, std::string("入力元フォルダが無効です。"));
    }

    void the_listed_folder_converts_at_the_first_press()
    {
        TwoFolders two;
        WindowFixture fixture(two.settings());
        fixture.open();
        // Nothing was typed, so box and list agree and no extra press is needed.
        fixture.click(ids::convert);
        QCOMPARE(folder_entries(two.files.file("out")).size(), std::size_t{5});
    }

    void tab_leaves_the_file_list_and_the_arrows_move_within_it()
    {
        TwoFolders two;
        WindowFixture fixture(two.settings());
        fixture.open();
        // Keyboard focus takes effect in the active window, and the focusWidget() check below
        // depends on it.
        fixture.window().activateWindow();
        QTableView* list = fixture.control<QTableView>(ids::file_list);
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(list->currentIndex().row(), 1);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), 0);
        // By default a QTableView uses Tab to step from cell to cell, so that behaviour has to be
        // overridden for the focus to leave the list. The current row must stay where it was.
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != list);
        QCOMPARE(list->currentIndex().row(), 0);
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::TypedFolderTests)
#include "typed_folder_tests.moc"
