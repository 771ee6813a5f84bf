// The file-name page at work: the naming read from its controls, its
// settings loaded and saved back at closing, and the name check with its
// list, which every tab change empties.
#include "platform/profile.h"
#include "tests/ui/page_probe.h"
#include "tests/ui/ui_test_main.h"
#include "ui/control_ids.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <chrono>
#include <filesystem>

namespace kelvane {

using namespace page_probe;

namespace {

// Text typed through an input method: one key event carrying it all.
void type_text(QWidget* widget, const QString& text)
{
    // sendEvent delivers the event before it returns and does not take ownership, so the event can
    // live on the stack and the widget's text can be read straight afterwards.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
}

// Goes through key strokes and not setText, so the box's own limits on input apply as they do for
// a user. An empty text leaves the box empty, which some tests use on purpose.
void retype(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Starts from fresh settings, so a value found in the result was put there by this reading or is
// the default, not left over from an earlier one.
t_settings read_naming(MainWindow& window)
{
    t_settings read;
    window.naming_read(read);
    return read;
}

// Loads the file anew at each call, so it sees what was really written. The default "<missing>"
// keeps an absent key apart from one stored with an empty value.
std::string stored(const std::string& path, const char* section, const char* key)
{
    return platform::Profile::load(path).get_string(section, key, "<missing>", 4096);
}

// in/ with a.bmp and a.png, an empty out/, both the start-up folders.
struct PreviewFixture {
    // The settings text uses the temporary folder's path, so files has to be declared before
    // fixture: members are built in the order of their declaration, whatever this list says.
    explicit PreviewFixture(const std::string& more)
        : fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\nOPSet=2\nOSPath=" + files.file("out") + "\n" +
                  more)
    {}
    TempDir files;
    // A member whose initializer does the work: the comma operators run the steps from left to
    // right. Standing between files and fixture, it has the folders and files in place before the
    // window's fixture is built. The two inputs hold just two letters, enough for a check that
    // goes by their names.
    bool made =
        (std::filesystem::create_directories(files.file("in")), std::filesystem::create_directories(files.file("out")),
         files.write("in/a.bmp", "BM"), files.write("in/a.png", "BM"), true);
    WindowFixture fixture;
    QTableWidget* list() { return fixture.control<QTableWidget>(ids::name_check_list); }
};

}  // namespace

class NamingTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_naming_read_takes_the_controls()
    {
        // The settings select numbered names with two digits, starting at 7. The first reading
        // below must return these values with nothing typed.
        WindowFixture fixture("[SImg]\nSetName=1\nPNum=2\nSNum=7\n");
        MainWindow& window = fixture.open();
        show_tab(fixture, name_tab);
        t_settings read = read_naming(window);
        QCOMPARE(read.name_base, std::string());
        QCOMPARE(read.name_digits, std::uint8_t{2});
        QCOMPARE(read.name_start, 7);

        type_text(fixture.control<QLineEdit>(ids::name_base), "写真_");
        retype(fixture.control<QLineEdit>(ids::digits_box), "3");
        retype(fixture.control<QLineEdit>(ids::start_box), "120");
        read = read_naming(window);
        QCOMPARE(read.name_base, std::string("写真_"));
        QCOMPARE(read.name_digits, std::uint8_t{3});
        QCOMPARE(read.name_start, 120);

        // The up-down buttons move the positions within their ranges.
        auto* digits = fixture.control<QSpinBox>(ids::digits_spin);
        // From 3, the first step reaches 4 and the second changes nothing, as 4 is the top of the
        // range. The start number is tried at its other end: stepping down from 0 stays at 0.
        digits->stepUp();
        digits->stepUp();
        QCOMPARE(read_naming(window).name_digits, std::uint8_t{4});
        retype(fixture.control<QLineEdit>(ids::start_box), "0");
        fixture.control<QSpinBox>(ids::start_spin)->stepDown();
        QCOMPARE(read_naming(window).name_start, 0);
    }

    void text_outside_a_spin_range_keeps_the_last_valid_position()
    {
        WindowFixture fixture("[SImg]\nSetName=1\nPNum=2\nSNum=7\n");
        MainWindow& window = fixture.open();
        show_tab(fixture, name_tab);
        auto* digits_box = fixture.control<QLineEdit>(ids::digits_box);
        auto* start_box = fixture.control<QLineEdit>(ids::start_box);
        // An empty box is no number, so the reading falls back on the last valid positions, the 2
        // and 7 from the settings.
        retype(digits_box, "");
        retype(start_box, "");
        t_settings read = read_naming(window);
        QCOMPARE(read.name_digits, std::uint8_t{2});
        QCOMPARE(read.name_start, 7);
        // Digits beyond the range are not taken at all.
        retype(digits_box, "7");
        // The fifth key would make 12345, beyond the range, so the box stops at 1234 and that
        // becomes the start number.
        retype(start_box, "12345");
        QCOMPARE(start_box->text(), QString("1234"));
        read = read_naming(window);
        QCOMPARE(read.name_digits, std::uint8_t{2});
        QCOMPARE(read.name_start, 1234);
        // Only digits go in.
        retype(start_box, "5x-");
        QCOMPARE(read_naming(window).name_start, 5);
    }

    void the_name_base_holds_260_characters()
    {
        WindowFixture fixture("[SImg]\nSetName=1\n");
        MainWindow& window = fixture.open();
        show_tab(fixture, name_tab);
        auto* base = fixture.control<QLineEdit>(ids::name_base);
        base->setFocus();
        // 270 characters arrive in one event and the last ten are cut. The limit counts characters
        // and not bytes: the 260 that remain take 250 + 10 x 3 = 280 bytes in UTF-8.
        type_text(base, QString(250, QChar(u'a')) + QString(20, QChar(u'名')));
        QCOMPARE(QString::fromStdString(read_naming(window).name_base),
                 QString(250, QChar(u'a')) + QString(10, QChar(u'名')));
    }

    void slashes_and_nul_never_enter_the_name_base()
    {
        WindowFixture fixture("[SImg]\nSetName=1\n");
        MainWindow& window = fixture.open();
        show_tab(fixture, name_tab);
        auto* base = fixture.control<QLineEdit>(ids::name_base);
        base->setFocus();
        // The slashes drop out and the rest stays in order, so "../../x/" becomes "....x" and can
        // no longer lead to another folder.
        type_text(base, "../../x/");
        QCOMPARE(read_naming(window).name_base, std::string("....x"));
        base->clear();
        // The second way into the box, past the key events. The NUL is added as a QChar because
        // inside the literal it would end the string; "a/b", NUL and "c" come out as "abc".
        QApplication::clipboard()->setText(QString("a/b") + QChar(u'\0') + "c");
        base->paste();
        QCOMPARE(read_naming(window).name_base, std::string("abc"));
    }

    void the_settings_of_the_pages_come_back_at_closing()
    {
        WindowFixture fixture("[Awin]\nIPSet=2\nOPSet=1\nEndMes=1\nISPath=/start/in\nOSPath=/start/out\n"
                              "[SImg]\nSetName=1\nPNum=3\nSNum=42\nSave=0\n[Path]\nSPI=/plugins\n");
        MainWindow& window = fixture.open();
        // One button for each setting above: SetName=1, Save=0, IPSet=2, OPSet=1 and EndMes=1, in
        // that order.
        for (int id : {ids::name_numbered, ids::same_name_dont_save, ids::start_in_given, ids::start_out_last,
                       ids::no_end_message})
            QVERIFY2(fixture.ticked(id), qPrintable(QString::number(id)));
        QCOMPARE(fixture.control<QLineEdit>(ids::digits_box)->text(), QString("3"));
        QCOMPARE(fixture.control<QLineEdit>(ids::start_box)->text(), QString("42"));
        QCOMPARE(fixture.control<QLineEdit>(ids::start_in_folder)->text(), QString("/start/in"));
        QCOMPARE(fixture.control<QLineEdit>(ids::start_out_folder)->text(), QString("/start/out"));
        // A plug-in folder that is gone is still shown.
        QCOMPARE(fixture.control<QLineEdit>(ids::plugin_folder)->text(), QString("/plugins"));

        // Answers any folder button with the same path, but the test clicks just the one for the
        // start-up output folder, so ISPath has to stay as it was.
        window.set_folder_chooser([](QWidget*, const std::string&) { return std::string("/chosen/out"); });
        show_tab(fixture, name_tab);
        fixture.click(ids::same_name_overwrite);
        retype(fixture.control<QLineEdit>(ids::digits_box), "4");
        retype(fixture.control<QLineEdit>(ids::start_box), "");  // keeps 42
        QTest::keyClicks(fixture.control<QLineEdit>(ids::name_base), "never stored");
        fixture.click(ids::name_from_input);
        show_tab(fixture, options_tab);
        fixture.click(ids::start_in_none);
        fixture.click(ids::start_out_given);
        fixture.click(ids::start_out_folder_set);
        fixture.click(ids::no_end_message);
        // Closing is what writes the settings, so the file must not be read before this.
        window.close();

        const std::string& path = fixture.settings_path;
        // Each value follows from one step above or from leaving a control alone. SNum stays 42
        // because the emptied box keeps its last valid number, EndMes goes back to 0 because the
        // click unticks it, and ISPath is kept although the input now starts with no folder.
        const struct {
            const char* section;
            const char* key;
            const char* value;
        } expected[] = {
            {"SImg", "SetName", "0"},    {"SImg", "PNum", "4"},           {"SImg", "SNum", "42"},
            {"SImg", "Save", "1"},       {"Awin", "IPSet", "0"},          {"Awin", "OPSet", "2"},
            {"Awin", "EndMes", "0"},     {"Awin", "ISPath", "/start/in"}, {"Awin", "OSPath", "/chosen/out"},
            {"Path", "SPI", "/plugins"},
        };
        for (const auto& e : expected) {
            const std::string value = stored(path, e.section, e.key);
            QVERIFY2(value == e.value, qPrintable(QString("%1=%2").arg(e.key, QString::fromStdString(value))));
        }

        // The name base is empty after every start.
        const std::vector<std::uint8_t> saved = read_file_bytes(path);
        WindowFixture again(std::string(saved.begin(), saved.end()));
        again.open();
        QVERIFY(again.control<QLineEdit>(ids::name_base)->text().isEmpty());
        QCOMPARE(again.control<QLineEdit>(ids::digits_box)->text(), QString("4"));
    }

    void the_name_check_lists_the_names_a_run_would_give()
    {
        PreviewFixture p("[SImg]\nOFmt=2\nSave=2\n");
        p.fixture.open();
        show_tab(p.fixture, name_tab);
        p.fixture.click(ids::name_check);
        QVERIFY(p.fixture.messages.empty());
        // Each row is "input|output". Both inputs would become a.jpg: the first row takes it, and
        // the second gets a "+" because the check also remembers the names it has given. The PNG
        // file stands first, as in the file list.
        QCOMPARE(rows_of(p.list()), (std::vector<std::string>{"a.png|a.jpg", "a.bmp|a+.jpg"}));

        // "保存しない" only looks at the disk; an existing output leaves its
        // row's second column empty.
        p.fixture.click(ids::same_name_dont_save);
        p.fixture.click(ids::name_check);
        // No a.jpg is on the disk yet, so both rows get that name: this setting does not count the
        // name given to the first row.
        QCOMPARE(rows_of(p.list()), (std::vector<std::string>{"a.png|a.jpg", "a.bmp|a.jpg"}));
        p.files.write("out/a.jpg", "x");
        p.fixture.click(ids::name_check);
        QCOMPARE(rows_of(p.list()), (std::vector<std::string>{"a.png|", "a.bmp|"}));
        // The one file there is the one the test wrote, so the checks themselves created nothing
        // in the output folder.
        QCOMPARE(folder_entries(p.files.file("out")), std::vector<std::string>{"a.jpg"});

        // "新しい時だけ保存": an output older than its input is written again,
        // one not older is not; the second row meets the first row's output,
        // which would be newer than it.
        namespace fs = std::filesystem;
        // The inputs' times are set relative to the time read back from the output, so the result
        // depends neither on the clock nor on how long the test takes.
        const fs::file_time_type output_time = fs::last_write_time(p.files.file("out/a.jpg"));
        fs::last_write_time(p.files.file("in/a.png"), output_time + std::chrono::seconds(1));
        fs::last_write_time(p.files.file("in/a.bmp"), output_time + std::chrono::seconds(1));
        p.fixture.click(ids::same_name_only_newer);
        p.fixture.click(ids::name_check);
        QCOMPARE(rows_of(p.list()), (std::vector<std::string>{"a.png|a.jpg", "a.bmp|"}));
        // Equal times are the edge case: an output as old as its input counts as not older, so
        // neither row gets a name.
        fs::last_write_time(p.files.file("in/a.png"), output_time);
        fs::last_write_time(p.files.file("in/a.bmp"), output_time);
        p.fixture.click(ids::name_check);
        QCOMPARE(rows_of(p.list()), (std::vector<std::string>{"a.png|", "a.bmp|"}));
    }

    void the_name_check_and_the_run_agree_on_pattern_names()
    {
        PreviewFixture p("[SImg]\nOFmt=1\nResize=1\nSize=4\nVertical=2\nSetName=2\n"
                         "NamePattern={name}_{n}_{w}x{h}_{date:%Y}\n");
        namespace fs = std::filesystem;
        // The fixture's two inputs are no real images, and the pattern asks for width and height.
        // They make way for bitmaps that have both.
        fs::remove(p.files.file("in/a.bmp"));
        fs::remove(p.files.file("in/a.png"));
        write_bmp_files(p.files.file("in"), "f", 2);  // 8 x 6 and 9 x 6
        // 2024-07-01 12:00 UTC: the same year in every time zone.
        const auto summer =
            fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1719835200)));
        for (const char* name : {"in/f0.bmp", "in/f1.bmp"})
            fs::last_write_time(p.files.file(name), summer);
        // Opened last, because opening lists the start-up folder: the bitmaps and their times have
        // to be in place by then.
        p.fixture.open();
        show_tab(p.fixture, name_tab);
        QVERIFY(p.fixture.ticked(ids::name_by_pattern));
        QVERIFY(p.fixture.enabled(ids::name_pattern));
        p.fixture.click(ids::name_check);
        QVERIFY(p.fixture.messages.empty());
        // {n} counts from 0, {w}x{h} is the size after resizing, 4 x 3 for both bitmaps, and the
        // year comes from the time set on the files above.
        const std::vector<std::string> rows{"f0.bmp|f0_0_4x3_2024.png", "f1.bmp|f1_1_4x3_2024.png"};
        QCOMPARE(rows_of(p.list()), rows);

        // A refused pattern: the check says why and lists nothing.
        auto* box = p.fixture.control<QLineEdit>(ids::name_pattern);
        const QString pattern = box->text();
        // This box lets the slash in, unlike the name base, so it is the check that has to refuse
        // it.
        retype(box, "{name}/{n}");
        p.fixture.click(ids::name_check);
        QCOMPARE(p.fixture.messages.size(), std::size_t{1});
        QCOMPARE(
            p.fixture.messages[0].text,
            std::string("ファイル名のパターンが使えません: ファイル名のパターンの \"/\" は別のフォルダを指します"));
        // The rows of the earlier check are gone. A missing output folder is treated differently:
        // there the last list stays.
        QVERIFY(rows_of(p.list()).empty());

        retype(box, pattern);
        // The run has to write exactly the names the check listed, for the same files and the same
        // pattern.
        p.fixture.click(ids::convert);
        QCOMPARE(folder_entries(p.files.file("out")),
                 (std::vector<std::string>{"f0_0_4x3_2024.png", "f1_1_4x3_2024.png"}));
        // Ticking another kind of name after the pattern one has to disable the pattern box again.
        p.fixture.click(ids::name_by_pattern);
        p.fixture.click(ids::name_from_input);
        QVERIFY(!p.fixture.enabled(ids::name_pattern));
    }

    void the_name_check_reads_the_numbered_name_fields()
    {
        PreviewFixture p("[SImg]\nOFmt=1\nSetName=1\n");
        p.files.write("in/c.bmp", "BM");
        p.fixture.open();
        show_tab(p.fixture, name_tab);
        QTest::keyClicks(p.fixture.control<QLineEdit>(ids::name_base), "img");
        retype(p.fixture.control<QLineEdit>(ids::digits_box), "2");
        retype(p.fixture.control<QLineEdit>(ids::start_box), "5");
        p.fixture.click(ids::name_check);
        // The numbers follow the order of the list, not the names alone: the PNG file takes 5,
        // then the two BMP files take 6 and 7, each padded to two digits.
        QCOMPARE(rows_of(p.list()),
                 (std::vector<std::string>{"a.png|img05.png", "a.bmp|img06.png", "c.bmp|img07.png"}));
    }

    void the_name_check_reports_what_stops_it()
    {
        PreviewFixture p("[SImg]\nOFmt=2\n");
        p.fixture.open();
        show_tab(p.fixture, name_tab);
        p.fixture.click(ids::name_check);
        // Two rows have to be there before the refusal, or the later check that they stay would
        // prove nothing.
        QCOMPARE(p.list()->rowCount(), 2);
        p.fixture.control<QComboBox>(ids::output_folder)->setEditText({});
        p.fixture.click(ids::name_check);
        QCOMPARE(p.fixture.messages.size(), std::size_t{1});
        QCOMPARE(p.fixture.messages[0].text, std::string("出力先フォルダが設定されていません。"));
        QCOMPARE(p.list()->rowCount(), 2);  // the last check stays

        p.fixture.control<QComboBox>(ids::output_folder)->setEditText(QString::fromStdString(p.files.file("out")));
        p.fixture.click(ids::untick_all);
        p.fixture.click(ids::name_check);
        // The output folder is set again, so the missing ticks are the one thing left to stop the
        // check. This is the second message, hence back().
        QCOMPARE(p.fixture.messages.back().text, std::string("対象ファイルがありません。"));
    }

    void every_tab_change_empties_the_name_check_list()
    {
        PreviewFixture p("[SImg]\nOFmt=2\n");
        p.fixture.open();
        for (int tab : {0, 1, plugin_tab, options_tab, name_tab}) {
            // Selecting the tab already shown is no change, so each round starts on a different
            // one. For the name tab that is tab 0, which also covers coming back to the page that
            // holds the list.
            show_tab(p.fixture, tab == name_tab ? 0 : name_tab);
            p.fixture.click(ids::name_check);
            // Makes sure the list is filled first, so the zero rows after the change come from the
            // change.
            QCOMPARE(p.list()->rowCount(), 2);
            show_tab(p.fixture, tab);
            QVERIFY2(p.list()->rowCount() == 0, qPrintable(QString("tab %1").arg(tab)));
        }
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::NamingTests)
#include "naming_tests.moc"
