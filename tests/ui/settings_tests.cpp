// Settings loaded into the controls at start-up and written back, every key,
// when the window closes.
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/control_ids.h"
#include "ui/input_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace kelvane {

namespace {

using t_keys = std::map<std::string, std::string>;

// Every key the program writes, with its section.
const std::pair<const char*, const char*> all_keys[] = {
    {"Awin", "Top"},       {"Awin", "IPSet"},   {"Awin", "OPSet"},   {"Awin", "EndMes"},      {"Awin", "ISPath"},
    {"Awin", "OSPath"},    {"Awin", "ILPath"},  {"Awin", "OLPath"},  {"Awin", "IH0"},         {"Awin", "IH1"},
    {"Awin", "IH2"},       {"Awin", "IH3"},     {"Awin", "IH4"},     {"Awin", "IH5"},         {"Awin", "IH6"},
    {"Awin", "IH7"},       {"Awin", "OH0"},     {"Awin", "OH1"},     {"Awin", "OH2"},         {"Awin", "OH3"},
    {"Awin", "OH4"},       {"Awin", "OH5"},     {"Awin", "OH6"},     {"Awin", "OH7"},         {"SImg", "IFmt"},
    {"SImg", "OFmt"},      {"SImg", "Comment"}, {"SImg", "Sharp"},   {"SImg", "Resize"},      {"SImg", "Vertical"},
    {"SImg", "Size"},      {"SImg", "Quick"},   {"SImg", "Turn"},    {"SImg", "TurnPos"},     {"SImg", "Level"},
    {"SImg", "Interlace"}, {"SImg", "PGray"},   {"SImg", "Quality"}, {"SImg", "Progressive"}, {"SImg", "JGray"},
    {"SImg", "Sample"},    {"SImg", "JMarker"}, {"SImg", "SetName"}, {"SImg", "PNum"},        {"SImg", "SNum"},
    {"SImg", "Save"},      {"Path", "SPI"},
};

// Writes the given keys under their sections in the order of `all_keys`; a key not in that table
// is silently left out. {"Level", "3"} becomes "Level=3" under [SImg]. The flat map works because
// no key name occurs in two sections. The extra section at the end is unknown to the program and
// lets a test check that closing preserves it.
std::string settings_file(const t_keys& keys)
{
    std::map<std::string, std::string> sections;
    for (const auto& [section, key] : all_keys)
        if (auto found = keys.find(key); found != keys.end())
            sections[section] += std::string(key) + "=" + found->second + "\n";
    return "[Awin]\n" + sections["Awin"] + "[SImg]\n" + sections["SImg"] + "[Path]\n" + sections["Path"] +
           "[Elsewhere]\nKept=yes\n";
}

// Every key as the file now holds it; a missing key reads as "<missing>".
t_keys saved_keys(const std::string& path)
{
    // Reads the file from disk and not from the window's state, so it must be called after the
    // window has closed. The marker keeps a key that is absent apart from one stored with an empty
    // value.
    const platform::Profile profile = platform::Profile::load(path);
    t_keys keys;
    for (const auto& [section, key] : all_keys)
        keys[key] = profile.get_string(section, key, "<missing>", 4096);
    return keys;
}

QString text_of(WindowFixture& fixture, int id) { return fixture.control<QLineEdit>(id)->text(); }

}  // namespace

// The tests here go round the same loop: settings text in, window open, controls read or changed,
// window closed, file read back. Closing writes the file before it returns, so the saved keys can
// be read on the next line.
class SettingsTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_key_reaches_its_control_and_comes_back_at_closing()
    {
        TempDir files;
        const std::string in = files.path() + "/in";
        const std::string out = files.path() + "/out";
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(in);
        // The files are empty because only their names matter: one is to pass the JPEG filter and
        // the other to be left out by it.
        std::ofstream(in + "/a.jpg");
        std::ofstream(in + "/b.bmp");
        // The values mostly differ from the defaults, so a key that is not loaded or not written
        // shows up: Quick is 0 and not 1, Level 3 and not 6, Save 0 and not 2. IPSet and OPSet
        // select different sources for the two folders, and the input history has a gap at IH2.
        const t_keys stored = {
            {"Top", "1"},       {"IPSet", "2"},      {"OPSet", "1"},    {"EndMes", "1"},      {"ISPath", in},
            {"OSPath", "/os"},  {"ILPath", "/il"},   {"OLPath", out},   {"IH0", in},          {"IH1", "/h1"},
            {"IH2", ""},        {"IH3", "/h3"},      {"IH4", ""},       {"IH5", ""},          {"IH6", ""},
            {"IH7", ""},        {"OH0", "/o0"},      {"OH1", ""},       {"OH2", ""},          {"OH3", ""},
            {"OH4", ""},        {"OH5", ""},         {"OH6", ""},       {"OH7", ""},          {"IFmt", "3"},
            {"OFmt", "1"},      {"Comment", "1"},    {"Sharp", "1"},    {"Resize", "1"},      {"Vertical", "1"},
            {"Size", "320"},    {"Quick", "0"},      {"Turn", "1"},     {"TurnPos", "2"},     {"Level", "3"},
            {"Interlace", "1"}, {"PGray", "1"},      {"Quality", "55"}, {"Progressive", "1"}, {"JGray", "1"},
            {"Sample", "1"},    {"JMarker", "1"},    {"SetName", "1"},  {"PNum", "3"},        {"SNum", "42"},
            {"Save", "0"},      {"SPI", "/plugins"},
        };
        WindowFixture fixture(settings_file(stored));
        MainWindow& window = fixture.open();

        QVERIFY(fixture.ticked(ids::always_on_top));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(fixture.ticked(ids::filter_jpeg));
        QVERIFY(fixture.ticked(ids::format_png));
        // The message given to QVERIFY2 is the control's id, since a failure inside the loop would
        // otherwise not tell which control was not ticked.
        for (int id : {ids::comment_check, ids::sharpen_check, ids::shrink_check, ids::rotate_check, ids::by_height,
                       ids::rotate_right90, ids::interlace_check, ids::png_gray_check, ids::progressive_check,
                       ids::jpeg_gray_check, ids::sample_1_1, ids::markers_keep_comments})
            QVERIFY2(fixture.ticked(id), qPrintable(QString::number(id)));
        QVERIFY(!fixture.ticked(ids::quick_check));
        QCOMPARE(text_of(fixture, ids::size_box), QString("320"));
        QCOMPARE(text_of(fixture, ids::level_display), QString("3"));
        QCOMPARE(text_of(fixture, ids::quality_display), QString("55"));
        QCOMPARE(fixture.control<QSlider>(ids::level_slider)->value(), 3);
        QCOMPARE(fixture.control<QSlider>(ids::quality_slider)->value(), 55);

        // Histories keep their non-empty entries in key order; the start-up
        // input folder (IPSet 2: ISPath) is the box's text and is listed.
        auto* input_combo = fixture.control<QComboBox>(ids::input_folder);
        QCOMPARE(input_combo->count(), 3);
        QCOMPARE(input_combo->itemText(1), QString("/h1"));
        QCOMPARE(input_combo->itemText(2), QString("/h3"));
        QCOMPARE(input_combo->currentText().toStdString(), in);
        // IFmt 3 selects the JPEG filter, so b.bmp is in the folder but not in the list, and the
        // file count shows 1.
        QCOMPARE(fixture.listed(), std::vector<std::string>{"a.jpg"});
        QCOMPARE(text_of(fixture, ids::file_count), QString("1"));
        auto* output_combo = fixture.control<QComboBox>(ids::output_folder);
        QCOMPARE(output_combo->count(), 1);
        QCOMPARE(output_combo->currentText().toStdString(), out);  // OPSet 1: OLPath

        window.close();
        // Only a few keys may change between loading and closing. The gap in the history is closed
        // up: folder, /h1, empty, /h3 comes back as folder, /h1, /h3, empty. OLPath needs no entry
        // here because the output box already showed that folder.
        t_keys expected = stored;
        expected["ILPath"] = in;  // the folder boxes' texts at closing
        expected["IH1"] = "/h1";
        expected["IH2"] = "/h3";
        expected["IH3"] = "";
        const t_keys saved = saved_keys(fixture.settings_path);
        for (const auto& [key, value] : expected)
            QVERIFY2(saved.at(key) == value, qPrintable(QString::fromStdString(key + "=" + saved.at(key))));
        // The section the program does not know must survive the rewrite, so saving has to change
        // keys within the existing file and not replace it with its own keys alone.
        QCOMPARE(platform::Profile::load(fixture.settings_path).get_string("Elsewhere", "Kept", "", path_text_limit),
                 std::string("yes"));
    }

    // Closing never writes through a link nor over a file that was too large
    // to read; it says why instead, and the file stays as it was.
    void closing_refuses_a_settings_file_it_may_not_write_and_says_so()
    {
        struct Case {
            const char* what;
            std::string contents;  // of the real file
            bool as_link;
            std::string text;
        };
        // One case per reason for refusal. The second file is a single byte over the limit, so it
        // also pins down where the limit lies. `what` appears only in failure messages.
        const Case cases[] = {
            {"link", "[SImg]\nQuality=9\n", true, " はシンボリックリンクのため書き込みません"},
            {"too large", std::string(platform::profile_size_limit + 1, ';'), false,
             " は 1 MiB を超えるため設定ファイルとして読み込みません"},
        };
        for (const Case& c : cases) {
            WindowFixture fixture;
            const std::string target = fixture.folder.write("elsewhere.ini", c.contents);
            // The settings path must still be free at this point, as create_symlink fails on a
            // name that exists. The fixture is therefore built without a settings text, and the
            // file is put in place before the window opens.
            if (c.as_link)
                std::filesystem::create_symlink(target, fixture.settings_path);
            else
                std::filesystem::rename(target, fixture.settings_path);
            // The file whose bytes must stay the same: behind the link that is the target,
            // otherwise the settings file itself. The message names the settings path in both
            // cases.
            const std::string file = c.as_link ? target : fixture.settings_path;
            fixture.open().close();
            QVERIFY2(!fixture.messages.empty(), c.what);
            // Takes the last message, the one from closing, so that anything reported earlier
            // while opening does not disturb the comparison.
            QCOMPARE(fixture.messages.back().text, "設定を保存できませんでした。\r\n" + fixture.settings_path + c.text);
            std::ifstream in(file, std::ios::binary);
            const std::string kept{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            QVERIFY2(kept == c.contents, c.what);
        }
    }

    void a_first_start_writes_every_key_with_its_default()
    {
        // No settings are given, so both the controls and the saved file must show the program's
        // own defaults.
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        QVERIFY(fixture.ticked(ids::filter_all));
        QVERIFY(fixture.ticked(ids::format_bmp));
        QVERIFY(fixture.ticked(ids::quick_check));
        QVERIFY(fixture.ticked(ids::sample_4_1));
        QVERIFY(fixture.ticked(ids::markers_keep_all));
        QCOMPARE(text_of(fixture, ids::size_box), QString("0"));
        window.close();

        const t_keys saved = saved_keys(fixture.settings_path);
        const t_keys defaults = {{"Level", "6"}, {"Quality", "75"}, {"Sample", "2"},
                                 {"Quick", "1"}, {"PNum", "1"},     {"Save", "2"}};
        for (const auto& [key, value] : saved) {
            QVERIFY2(value != "<missing>", key.c_str());
            // Tells the text keys by their names: those containing "Path", the history keys with H
            // as second letter, such as IH3 and OH0, and SPI. The index is valid because every key
            // has at least three characters.
            const bool text_key = key.find("Path") != std::string::npos || key[1] == 'H' || key == "SPI";
            const auto special = defaults.find(key);
            // The table of special defaults is asked first, then the kind of key decides: Level
            // gives "6", IH3 gives an empty text and Turn gives "0". A new key with another
            // default has to be added to the table above.
            const std::string expected = special != defaults.end() ? special->second : text_key ? "" : "0";
            QVERIFY2(value == expected, qPrintable(QString::fromStdString(key + "=" + value)));
        }
    }

    void controls_changed_by_the_user_are_saved()
    {
        WindowFixture fixture("[SImg]\nResize=1\nSize=100\n");
        MainWindow& window = fixture.open();
        fixture.click(ids::format_jpeg);
        fixture.click(ids::always_on_top);  // ticks it
        fixture.click(ids::rotate_check);
        fixture.click(ids::rotate_180);
        // setValue sends the same change signal as dragging the slider, so the number shown beside
        // it follows; the last line of this test checks that it reads 90.
        fixture.control<QSlider>(ids::quality_slider)->setValue(90);
        fixture.control<QSlider>(ids::level_slider)->setValue(9);
        // Five digits typed: the size rule reads the first four.
        auto* size_box = fixture.control<QLineEdit>(ids::size_box);
        size_box->clear();
        QTest::keyClicks(size_box, "12345");
        auto* output_combo = fixture.control<QComboBox>(ids::output_folder);
        // The keys go to the line edit inside the combo box, which starts out empty, so the text
        // at closing is exactly "/typed". It is saved as OLPath, but OH0 stays empty: typing a
        // folder does not put it into the history, which happens only when a run uses it.
        QTest::keyClicks(output_combo->lineEdit(), "/typed");
        window.close();

        const t_keys saved = saved_keys(fixture.settings_path);
        const t_keys expected = {{"OFmt", "2"},        {"Top", "1"},   {"Turn", "1"},    {"TurnPos", "1"},
                                 {"Quality", "90"},    {"Level", "9"}, {"Size", "1234"}, {"Resize", "1"},
                                 {"OLPath", "/typed"}, {"OH0", ""}};
        for (const auto& [key, value] : expected)
            QVERIFY2(saved.at(key) == value, qPrintable(QString::fromStdString(key + "=" + saved.at(key))));
        QCOMPARE(text_of(fixture, ids::quality_display), QString("90"));
    }

    void an_empty_size_box_at_closing_switches_shrinking_off()
    {
        WindowFixture fixture("[SImg]\nResize=1\nSize=100\n");
        MainWindow& window = fixture.open();
        // Clearing the box must affect two keys at closing: Size becomes 0 and Resize goes from 1
        // to 0. The tick in the window is taken away as well, so the control and the file agree.
        fixture.control<QLineEdit>(ids::size_box)->clear();
        window.close();
        QVERIFY(!fixture.ticked(ids::shrink_check));
        const t_keys saved = saved_keys(fixture.settings_path);
        QCOMPARE(saved.at("Resize"), std::string("0"));
        QCOMPARE(saved.at("Size"), std::string("0"));
    }

    void quit_button_saves_like_the_close_box()
    {
        // Starts from 2 and picks the filter saved as 1, so the value read back can only come from
        // a save made by the quit button.
        WindowFixture fixture("[SImg]\nIFmt=2\n");
        MainWindow& window = fixture.open();
        fixture.click(ids::filter_bmp);
        fixture.click(ids::quit);
        QVERIFY(!window.isVisible());
        QCOMPARE(saved_keys(fixture.settings_path).at("IFmt"), std::string("1"));
    }

    void unticking_always_on_top_takes_the_window_down_at_once()
    {
        WindowFixture fixture("[Awin]\nTop=1\n");
        MainWindow& window = fixture.open();
        // The box starts out ticked because of Top=1, so this click unticks it. Changing window
        // flags in Qt hides the window, so the check for visibility makes sure it is shown again.
        // The program's own setting must follow at once too, without waiting for the window to
        // close.
        fixture.click(ids::always_on_top);
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window.isVisible());
        QCOMPARE(fixture.program.window.always_on_top, std::uint8_t{0});
    }
};

}  // namespace kelvane

// As the class with Q_OBJECT is defined in this .cpp file, its moc output must be included here,
// below the class.
KELVANE_UI_TEST_MAIN(kelvane::SettingsTests)
#include "settings_tests.moc"
