// The file list as the input page fills it: the input filter change with
// its relisting, a choice from the folder history, "ON" and "OFF", and a
// folder of 10,000 files, and the folder "設定" buttons.
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/control_ids.h"
#include "ui/input_page.h"

#include <QComboBox>
#include <QLineEdit>

#include <filesystem>
#include <fstream>

namespace kelvane {

namespace {

// Opening the stream for writing creates the file, and the temporary closes it at once. The files
// stay empty, which is enough here, since these tests list files and do not convert them.
void touch(const std::string& path) { std::ofstream{path}; }

// Reads the ticks back row by row through the window, so it checks the list's own state and not
// the number shown in the count box.
std::int32_t ticked_rows(MainWindow& window)
{
    std::int32_t ticked_count = 0;
    for (std::int32_t row = 0; row < window.list_count(); ++row) {
        std::string name;
        bool ticked = false;
        window.list_item(row, name, ticked);
        ticked_count += ticked ? 1 : 0;
    }
    return ticked_count;
}

}  // namespace

class ListingTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_filter_change_lists_the_folder_box_again()
    {
        TempDir files;
        touch(files.file("a.bmp"));
        touch(files.file("b.png"));
        touch(files.file("c.jpg"));
        WindowFixture fixture;
        fixture.open();
        // Puts the path in the box as if typed. The click on the filter afterwards is what lists
        // the folder.
        fixture.control<QComboBox>(ids::input_folder)->setEditText(QString::fromStdString(files.path()));
        fixture.click(ids::filter_png);
        QCOMPARE(fixture.listed(), std::vector<std::string>{"b.png"});
        QCOMPARE(fixture.control<QLineEdit>(ids::file_count)->text(), QString("1"));
        QCOMPARE(ticked_rows(fixture.window()), 1);

        // The radio already ticked lists nothing again.
        touch(files.file("d.png"));
        // d.png was made after the listing, so it would appear here if the click had listed the
        // folder again. It shows up in the next listing, under "all".
        fixture.click(ids::filter_png);
        QCOMPARE(fixture.listed(), std::vector<std::string>{"b.png"});

        // Later passes come first: *.jpg, *.png, then *.bmp.
        fixture.click(ids::filter_all);
        QCOMPARE(fixture.listed(), (std::vector<std::string>{"c.jpg", "b.png", "d.png", "a.bmp"}));
        QCOMPARE(fixture.control<QLineEdit>(ids::file_count)->text(), QString("4"));
        QCOMPARE(fixture.program.settings.input_format, t_input_format::all);
    }

    void choosing_a_history_entry_lists_it()
    {
        TempDir files;
        write_bmp_files(files.file("one"), "x", 2);
        write_bmp_files(files.file("two"), "y", 3);
        WindowFixture fixture("[Awin]\nIH0=" + files.file("one") + "\nIH1=" + files.file("two") + "\n");
        fixture.open();
        QVERIFY(fixture.listed().empty());
        auto* combo = fixture.control<QComboBox>(ids::input_folder);
        QVERIFY(combo->currentText().isEmpty());  // the history alone sets no folder
        // Emits the signal a user's choice would send, without moving the box's own index, so the
        // entry has to come from the number passed. Entry 1 is IH1, the folder with three files.
        combo->activated(1);
        QCOMPARE(fixture.listed(), (std::vector<std::string>{"y0.bmp", "y1.bmp", "y2.bmp"}));
    }

    void on_and_off_tick_and_untick_every_row()
    {
        TempDir files;
        write_bmp_files(files.path(), "f", 4);
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.path() + "\n");
        MainWindow& window = fixture.open();
        // The start-up folder is listed while the window opens, with its rows ticked from the
        // start.
        QCOMPARE(ticked_rows(window), 4);
        fixture.click(ids::untick_all);
        QCOMPARE(ticked_rows(window), 0);
        // One tick set by hand between "OFF" and "ON" shows that "ON" fills up a partly ticked
        // list and does not just reverse the ticks.
        window.set_item_ticked(2, true);
        QCOMPARE(ticked_rows(window), 1);
        fixture.click(ids::tick_all);
        QCOMPARE(ticked_rows(window), 4);
    }

    void the_set_buttons_choose_push_and_list()
    {
        TempDir files;
        write_bmp_files(files.path(), "f", 3);
        // Both histories start with an entry, so the checks below can tell that a new folder goes
        // in front and the old one moves back.
        WindowFixture fixture("[Awin]\nIH0=/elsewhere\nOH0=/out\n");
        MainWindow& window = fixture.open();
        std::string answer = files.path();
        std::string title;
        // The chooser reads answer through a reference, so changing that variable changes what the
        // next click gets without setting a new chooser.
        window.set_folder_chooser([&](QWidget*, const std::string& asked) {
            title = asked;
            return answer;
        });
        fixture.click(ids::input_folder_set);
        QCOMPARE(title, std::string("フォルダ選択"));
        QCOMPARE(window.folder_text(folder_box::input), files.path());
        QCOMPARE(window.history(folder_box::input), (std::vector<std::string>{files.path(), "/elsewhere"}));
        QCOMPARE(window.list_count(), 3);

        fixture.click(ids::output_folder_set);
        QCOMPARE(window.history(folder_box::output), (std::vector<std::string>{files.path(), "/out"}));

        // An empty answer stands for a cancelled dialog. The history keeps its two entries and the
        // list its three rows.
        answer.clear();  // cancelled: nothing changes
        fixture.click(ids::input_folder_set);
        QCOMPARE(window.history(folder_box::input).size(), std::size_t{2});
        QCOMPARE(window.list_count(), 3);
    }

    void ten_thousand_files_are_listed_in_bulk()
    {
        TempDir files;
        // Counting from 100000 keeps the numbers six digits wide, so the order by name is also the
        // order by number.
        for (int i = 0; i < 10000; ++i)
            touch(files.file("image" + std::to_string(100000 + i) + ".bmp"));
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        int row_batches = 0;
        // Connected after the window is open and before the folder is listed, so it counts the
        // insertions of this listing alone.
        QObject::connect(&window.input_page()->files(), &QAbstractItemModel::rowsInserted, [&] { ++row_batches; });
        fixture.control<QComboBox>(ids::input_folder)->setEditText(QString::fromStdString(files.path()));
        fixture.click(ids::filter_bmp);
        QCOMPARE(window.list_count(), 10000);
        QCOMPARE(fixture.control<QLineEdit>(ids::file_count)->text(), QString("10000"));
        QCOMPARE(ticked_rows(window), 10000);
        // Adding row by row would make 10,000 insertions. The limit of 100 leaves the size of a
        // batch open and still catches that.
        QVERIFY2(row_batches < 100, qPrintable(QString("%1 insertions").arg(row_batches)));
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::ListingTests)
#include "listing_tests.moc"
