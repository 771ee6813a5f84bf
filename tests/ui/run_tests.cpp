// Runs started from the window: the folder checks, the run's feedback, the
// summary box, and the pump's rules (Esc and clicks stop after the current
// file, every other input is dropped).
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/control_ids.h"
#include "ui/input_page.h"
#include "ui/message_box.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>

#include <filesystem>

namespace kelvane {

namespace {

// Builds the exact text the tests expect in the box, with CR LF line ends and four trailing
// blanks. The comparisons are made on whole strings, so a changed blank here or in the program
// fails most of the run tests. `in` is the number of ticked files and `out` the number of files
// written.
std::string summary(int in, int out)
{
    return "入力ファイル数  " + std::to_string(in) + "\r\n\r\n出力ファイル数  " + std::to_string(out) + "    ";
}

// Counts the direct entries of a folder and does not descend, so a subfolder would count as one.
// The iterator throws if the folder does not exist, so callers create it first.
std::size_t files_in(const std::string& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Ten BMP inputs in in/, an empty out/, both set as start-up folders.
struct RunFixture {
    // `more_settings` is appended right after the OSPath line, still inside [Awin]. So
    // "EndMes=1\n" becomes a key of that section, while a text that sets other keys must open its
    // own section first, as "[SImg]\nThreads=1\n" does.
    explicit RunFixture(const std::string& more_settings = {})
        : fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\nOPSet=2\nOSPath=" + files.file("out") + "\n" +
                  more_settings)
    {}
    // Members are initialised in the order of declaration, whatever the constructor lists: the
    // folder, then its contents, then the window fixture. The settings text needs `files`, so this
    // order must stay. Destruction runs the other way, so the window fixture goes while the folder
    // still exists.
    TempDir files;
    // The comma operator runs both steps in turn and keeps only the result of the second. The
    // member is there to get the setup done between the construction of its two neighbours; no
    // test reads its value.
    bool made = (write_bmp_files(files.file("in"), "f", 10), std::filesystem::create_directories(files.file("out")));
    WindowFixture fixture;
};

// Puts a press and its release into the event queue and returns at once; nothing is delivered
// until events are next processed. That lets a pump hook leave input behind for the pump to find.
// postEvent takes ownership of the events, so they must be created with new and not deleted here.
void post_key(QWidget* target, int key, const QString& text = {})
{
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// Posts a left click on the centre of the widget. The last button argument is the state after the
// event: the left button is down for the press, and no button is down for the release.
void post_left_press(QWidget* target)
{
    const QPointF at = QRectF(target->rect()).center();
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, target->mapToGlobal(at),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, target->mapToGlobal(at),
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

}  // namespace

// Each private slot is a test of its own, run by Qt Test with a new temporary folder and window.
// Most follow one pattern: open the window, install a pump hook that records or posts something,
// click the convert button, then look at the recorded messages and the output folder. The click
// returns only when the run is over, so the checks can follow it directly.
class RunTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_run_converts_the_ticked_files_and_reports_them()
    {
        RunFixture run;
        WindowFixture& fixture = run.fixture;
        MainWindow& window = fixture.open();
        // Row 4 is f4.bmp, since the inputs are f0 to f9 in order. Nine files remain ticked, which
        // is where every 9 below comes from.
        window.set_item_ticked(4, false);
        std::vector<QString> titles;
        std::vector<int> progress;
        bool busy_cursor = true;
        // The hook only records, and the checks come after the run. A failing QCOMPARE returns
        // from the function it stands in, which inside the lambda would end just that one call and
        // let the test go on.
        window.set_pump_hook([&](int) {
            titles.push_back(window.windowTitle());
            progress.push_back(fixture.control<QProgressBar>(ids::progress)->value());
            // The flag is combined with its former value, so a single pump without the wait cursor
            // leaves it false for good.
            busy_cursor = busy_cursor && QApplication::overrideCursor() &&
                          QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        });
        fixture.click(ids::convert);

        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, summary(9, 9));
        QCOMPARE(fixture.messages[0].caption, std::string("変換終了"));
        QVERIFY(fixture.messages[0].icon == message_icon::information);
        QCOMPARE(files_in(run.files.file("out")), std::size_t{9});
        QVERIFY(!std::filesystem::exists(run.files.file("out/f4.bmp")));
        QCOMPARE(titles.size(), std::size_t{9});
        for (const QString& title : titles)
            QCOMPARE(title, QString("処理中... (ESCキーで中止)"));
        // The bar already includes the file just finished when the hook is called: it reads 1 at
        // the first pump and 9 at the last, with the maximum at the nine ticked files and not the
        // ten listed.
        QCOMPARE(progress.front(), 1);
        QCOMPARE(progress.back(), 9);
        QCOMPARE(fixture.control<QProgressBar>(ids::progress)->maximum(), 9);
        QVERIFY(busy_cursor);
        // Afterwards: title, cursor and progress are back; both folders went
        // to the top of their histories.
        QCOMPARE(window.windowTitle(), QString("Kelvane"));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(fixture.control<QProgressBar>(ids::progress)->value(), 0);
        QCOMPARE(fixture.control<QComboBox>(ids::input_folder)->itemText(0).toStdString(), run.files.file("in"));
        QCOMPARE(fixture.control<QComboBox>(ids::output_folder)->itemText(0).toStdString(), run.files.file("out"));
        QCOMPARE(window.list_count(), 10);  // different folders: no relisting
    }

    void files_that_fail_are_listed_with_their_reasons_in_the_details_of_the_summary()
    {
        RunFixture run;
        // The two names sort around the ten good files, one before f0.bmp and one after f9.bmp.
        // Neither failure may end the run: 12 files go in, 10 come out, and the details hold one
        // line for each failed file.
        run.files.write("in/e_empty.bmp", "");
        run.files.write("in/t_text.bmp", "hello");
        WindowFixture& fixture = run.fixture;
        fixture.open();
        fixture.click(ids::convert);
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, summary(12, 10));
        QCOMPARE(fixture.messages[0].details,
                 std::string("e_empty.bmp: 空のファイルです\nt_text.bmp: 画像形式が不明です\n"));

        // The box itself: the text as before, the reasons behind its details button.
        QMessageBox box;
        // Fills a real QMessageBox without showing it, so the test does not wait for anybody. The
        // CR LF pairs of the message must arrive as plain line feeds, while the details pass
        // through unchanged.
        fill_message_box(box, fixture.messages[0].text, "変換終了", message_icon::information,
                         fixture.messages[0].details);
        QCOMPARE(box.text(), QString("入力ファイル数  12\n\n出力ファイル数  10    "));
        QCOMPARE(box.detailedText(), QString::fromStdString(fixture.messages[0].details));
        QCOMPARE(box.icon(), QMessageBox::Information);
        // The same box is filled a second time to show that the icon follows the argument and is
        // not left over from the first call.
        fill_message_box(box, "x", "Error", message_icon::warning, {});
        QCOMPARE(box.icon(), QMessageBox::Warning);
    }

    void a_run_where_every_file_converts_has_no_details()
    {
        RunFixture run;
        WindowFixture& fixture = run.fixture;
        fixture.open();
        fixture.click(ids::convert);
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].details, std::string());
    }

    void esc_during_the_third_of_ten_files_stops_after_it()
    {
        // With one thread the files are converted one after another, so pump n follows file n + 1
        // and the count at the stop is exact. With more threads, files already in flight would
        // finish too and raise the count above three.
        RunFixture run("[SImg]\nThreads=1\n");
        WindowFixture& fixture = run.fixture;
        MainWindow& window = fixture.open();
        // Pump 2 follows the third file: Esc pressed while it was converted
        // waits in the queue until then.
        window.set_pump_hook([&](int pump) {
            if (pump == 2)
                post_key(fixture.control<QComboBox>(ids::input_folder)->lineEdit(), Qt::Key_Escape);
        });
        fixture.click(ids::convert);
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        // The first number stays at all ten ticked files even though the run was cut short. The
        // seven in the details are the rest, 10 - 3.
        QCOMPARE(fixture.messages[0].text, summary(10, 3));
        // The details say the run stopped and how many files it left.
        QCOMPARE(fixture.messages[0].details, std::string("中止しました。変換を始めなかったファイル数  7\n"));
        QCOMPARE(files_in(run.files.file("out")), std::size_t{3});
    }

    void a_click_anywhere_in_the_window_stops_the_run()
    {
        RunFixture run("[SImg]\nThreads=1\n");
        WindowFixture& fixture = run.fixture;
        MainWindow& window = fixture.open();
        window.set_pump_hook([&](int pump) {
            // A table view gets its mouse events through its viewport, so the click is posted
            // there and not to the view itself. Posted at pump 0, it leaves one file converted out
            // of ten.
            if (pump == 0)
                post_left_press(fixture.control<QTableView>(ids::file_list)->viewport());
        });
        fixture.click(ids::convert);
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, summary(10, 1));
    }

    // Holding Esc down stops once: its repeats are no further stops (a
    // second one would end the files in flight).
    void the_repeats_of_a_held_esc_are_no_stop()
    {
        RunFixture run("[SImg]\nThreads=1\n");
        WindowFixture& fixture = run.fixture;
        MainWindow& window = fixture.open();
        window.set_pump_hook([&](int pump) {
            if (pump == 0)
                QCoreApplication::postEvent(fixture.control<QComboBox>(ids::input_folder)->lineEdit(),
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, {}, true));
        });
        fixture.click(ids::convert);
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, summary(10, 10));
    }

    // Eight files at once: Esc after the first one starts no other; those in
    // flight finish, are counted, and every output is whole.
    void esc_during_a_parallel_run_leaves_only_complete_outputs()
    {
        TempDir files;
        const int count = 40;
        std::filesystem::create_directories(files.file("in"));
        std::filesystem::create_directories(files.file("out"));
        std::filesystem::create_directories(files.file("tmp"));
        // Width and fill value both depend on i, so no two inputs are alike: f7.bmp is 307 pixels
        // wide with fill value 7. An output that was cut off or mixed up with another file cannot
        // match the bytes checked at the end.
        for (int i = 0; i < count; ++i)
            files.write("in/f" + std::to_string(i) + ".bmp", make_bmp24(300 + i, 200, static_cast<std::uint8_t>(i)));
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\nOPSet=2\nOSPath=" + files.file("out") +
                              "\n[SImg]\nThreads=8\n");
        MainWindow& window = fixture.open();
        // Eight files start before the first ends; after the stop heard in
        // its pump, the title says so while the other seven finish.
        std::vector<QString> titles_after_stop;
        window.set_pump_hook([&](int pump) {
            if (pump == 0)
                post_key(fixture.control<QComboBox>(ids::input_folder)->lineEdit(), Qt::Key_Escape);
            else
                titles_after_stop.push_back(window.windowTitle());
        });
        // Points TMPDIR at an empty folder for the length of the run. It must be set before the
        // click; a temporary file left behind there would show up in the last count of this test.
        setenv("TMPDIR", files.file("tmp").c_str(), 1);
        fixture.click(ids::convert);
        unsetenv("TMPDIR");

        const std::size_t written = files_in(files.file("out"));
        QVERIFY(written >= 1 && written <= 8);
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, summary(count, static_cast<int>(written)));
        // Exactly seven titles means eight pumps in all: the one that posted Esc and one for each
        // of the other seven files in flight. The 40 - 8 = 32 files never started are what the
        // details report.
        QCOMPARE(titles_after_stop, std::vector<QString>(7, QString("中止しています...")));
        QCOMPARE(window.windowTitle(), QString("Kelvane"));
        QCOMPARE(fixture.messages[0].details,
                 "中止しました。変換を始めなかったファイル数  " + std::to_string(count - 8) + "\n");
        // The output format is left at its default, BMP, so each output must equal its input byte
        // for byte. The number is taken from the name to rebuild that input: "f12" gives 12, and
        // so make_bmp24(312, 200, 12).
        for (const auto& entry : std::filesystem::directory_iterator(files.file("out"))) {
            const std::string stem = entry.path().stem().string();
            const int i = std::stoi(stem.substr(1));
            QVERIFY(read_file_bytes(entry.path().string()) == make_bmp24(300 + i, 200, static_cast<std::uint8_t>(i)));
        }
        QCOMPARE(files_in(files.file("tmp")), std::size_t{0});
    }

    // The window's events are served while a file is being converted, not
    // only between files: a timer due at the start fires before the one
    // large file is written, with the run's title shown.
    void the_window_is_served_while_a_file_converts()
    {
        TempDir files;
        std::filesystem::create_directories(files.file("in"));
        std::filesystem::create_directories(files.file("out"));
        // One big picture, written as PNG at level 9 on a single thread, keeps the conversion busy
        // long enough for events to be served during it. As it is the only file, there is no gap
        // between files in which the timer could fire early.
        files.write("in/large.bmp", make_bmp24(2400, 1800, 7));
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\nOPSet=2\nOSPath=" + files.file("out") +
                              "\n[SImg]\nOFmt=1\nLevel=9\nThreads=1\n");
        MainWindow& window = fixture.open();
        bool fired = false;
        std::size_t outputs_then = 0;
        QString title_then;
        // A timer of zero fires only once events are processed, and none are between here and the
        // click, so it is the run itself that serves it.
        QTimer::singleShot(0, &window, [&] {
            fired = true;
            outputs_then = files_in(files.file("out"));
            title_then = window.windowTitle();
        });
        fixture.click(ids::convert);
        // Checked first because `outputs_then` starts at 0, the very value expected below; without
        // this check a timer that never fired would pass.
        QVERIFY(fired);
        QCOMPARE(outputs_then, std::size_t{0});
        QCOMPARE(title_then, QString("処理中... (ESCキーで中止)"));
        QCOMPARE(files_in(files.file("out")), std::size_t{1});
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, summary(1, 1));
    }

    void other_input_during_a_run_is_dropped()
    {
        RunFixture run;
        WindowFixture& fixture = run.fixture;
        MainWindow& window = fixture.open();
        QLineEdit* folder_edit = fixture.control<QComboBox>(ids::input_folder)->lineEdit();
        const QString folder = folder_edit->text();
        // Closing the window rewrites the settings file, so unchanged bytes at the end show that
        // the posted close event was not acted on.
        const std::vector<std::uint8_t> settings_before = read_file_bytes(fixture.settings_path);
        window.set_pump_hook([&](int pump) {
            if (pump != 0)
                return;
            // Return would start a second run, "x" would edit the folder
            // box, the close box would end the program.
            post_key(folder_edit, Qt::Key_Return);
            post_key(folder_edit, Qt::Key_X, "x");
            // Space presses a focused button in Qt, so this is a second way to ask for another
            // run. If it or the Return above got through, there would be more than the one message
            // expected.
            post_key(fixture.control<QWidget>(ids::convert), Qt::Key_Space);
            QCoreApplication::postEvent(&window, new QCloseEvent);
            QCoreApplication::postEvent(
                &window, new QWheelEvent({}, {}, {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false));
        });
        fixture.click(ids::convert);
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, summary(10, 10));
        QCOMPARE(folder_edit->text(), folder);
        QVERIFY(window.isVisible());
        QVERIFY(read_file_bytes(fixture.settings_path) == settings_before);  // nothing closed the window
    }

    void return_in_the_folder_box_starts_a_run()
    {
        RunFixture run;
        WindowFixture& fixture = run.fixture;
        fixture.open();
        // Unlike post_key, keyClick delivers the key before it returns, so the whole run takes
        // place inside this call and its message is already there on the next line.
        QTest::keyClick(fixture.control<QComboBox>(ids::input_folder)->lineEdit(), Qt::Key_Return);
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, summary(10, 10));
    }

    void with_end_mes_there_is_no_summary_box()
    {
        RunFixture run("EndMes=1\n");
        WindowFixture& fixture = run.fixture;
        fixture.open();
        fixture.click(ids::convert);
        // With no box to read the counts from, the ten files in the output folder are what shows
        // that the run took place.
        QVERIFY(fixture.messages.empty());
        QCOMPARE(files_in(run.files.file("out")), std::size_t{10});
    }

    void folder_checks_stop_a_run_with_their_messages()
    {
        TempDir files;
        write_bmp_files(files.path(), "f", 2);
        // Each case breaks one folder and leaves the other usable. An empty box gives a warning
        // and an unusable path an error; the last case names an existing file where a folder is
        // needed. `rows_after` is 0 when the input is at fault, as the list is then emptied, and 2
        // when only the output is.
        struct {
            std::string input, output, text;
            message_icon icon;
            std::int32_t rows_after;
        } cases[] = {
            {"", files.path(), "入力元フォルダが設定されていません。", message_icon::warning, 0},
            {files.file("missing"), files.path(), "入力元フォルダが無効です。", message_icon::error, 0},
            {files.path(), "", "出力先フォルダが設定されていません。", message_icon::warning, 2},
            {files.path(), files.file("f0.bmp"), "出力先フォルダが無効です。", message_icon::error, 2},
        };
        for (const auto& c : cases) {
            // Every case starts from a new window whose input folder is good and listed, so the
            // drop from two rows to none comes from the text typed afterwards. It also keeps the
            // messages of one case out of the next.
            WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.path() + "\n");
            MainWindow& window = fixture.open();
            fixture.control<QComboBox>(ids::input_folder)->setEditText(QString::fromStdString(c.input));
            fixture.control<QComboBox>(ids::output_folder)->setEditText(QString::fromStdString(c.output));
            fixture.click(ids::convert);
            QCOMPARE(fixture.messages.size(), std::size_t{1});
            QCOMPARE(fixture.messages[0].text, c.text);
            QCOMPARE(fixture.messages[0].caption, std::string("Error"));
            QVERIFY(fixture.messages[0].icon == c.icon);
            QCOMPARE(window.list_count(), c.rows_after);
            QCOMPARE(window.windowTitle(), QString("Kelvane"));
        }
    }

    void nothing_ticked_is_reported()
    {
        RunFixture run;
        WindowFixture& fixture = run.fixture;
        fixture.open();
        fixture.click(ids::untick_all);
        fixture.click(ids::convert);
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, std::string("対象ファイルがありません。"));
    }

    void converting_into_the_input_folder_lists_it_again()
    {
        TempDir files;
        write_bmp_files(files.path(), "f", 3);
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.path() + "\nOPSet=2\nOSPath=" + files.path() + "\n");
        MainWindow& window = fixture.open();
        // Leaves out f0.bmp, so only f1 and f2 are converted. Their names are already taken in the
        // folder, so the outputs are f1+.bmp and f2+.bmp, which sort before the originals because
        // '+' comes before '.'.
        window.set_item_ticked(0, false);
        fixture.click(ids::convert);
        QCOMPARE(fixture.messages[0].text, summary(2, 2));
        QCOMPARE(fixture.listed(), (std::vector<std::string>{"f0.bmp", "f1+.bmp", "f1.bmp", "f2+.bmp", "f2.bmp"}));
        bool ticked = false;
        std::string name;
        // Row 0 is f0.bmp again, unticked before the run. It is ticked now because listing the
        // folder anew starts with every tick set afresh and does not carry over the old ones.
        window.list_item(0, name, ticked);
        QVERIFY(ticked);
    }
};

}  // namespace kelvane

// The class has Q_OBJECT and is defined in a .cpp file, so the moc output has to be included in
// this same file, after the class; without it the meta-object code is missing at link time.
KELVANE_UI_TEST_MAIN(kelvane::RunTests)
#include "run_tests.moc"
