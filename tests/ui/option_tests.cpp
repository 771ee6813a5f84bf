// The plug-in folder's "設定" and "解除" with the relisting of the input
// folder, the start-up folders by IPSet and OPSet, their "設定" buttons, and
// the end-message check box in a run.
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/ui/page_probe.h"
#include "tests/ui/ui_test_main.h"
#include "ui/control_ids.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <filesystem>

namespace kelvane {

using namespace page_probe;

namespace {

// The latest request put to the folder chooser. A new request overwrites it whole, so a test must
// read it before the next click that opens the chooser.
struct t_chooser_call {
    // Only compared with the page the button sits on; nothing here owns or follows the pointer.
    QWidget* owner = nullptr;
    std::string title;
};

// Answers the folder chooser with answer and notes how it was asked.
void answer_chooser(MainWindow& window, const std::string& answer, t_chooser_call& call)
{
    // The answer is copied into the chooser because callers pass literals such as "", whose
    // temporary strings die when this helper returns. The call record is held by reference
    // instead, so it must live until the last click that can open the chooser. A later
    // answer_chooser with the same record changes just the answer.
    window.set_folder_chooser([&call, answer](QWidget* owner, const std::string& title) {
        call = {owner, title};
        return answer;
    });
}

}  // namespace

// Qt Test runs the private slots below as separate test functions. They share no state: a slot
// builds its own WindowFixture from settings text, opens the window, and works it through control
// ids.
class OptionTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The relisting is proved by a file the window has not seen. The list holds 2 files, a third
    // is written to the folder, a cancelled chooser leaves the count at 2, and a chosen plug-in
    // folder brings it to 3.
    void setting_the_plug_in_folder_lists_the_input_folder_again()
    {
        // Declared before the fixture, so that it is destroyed after it and the window never
        // outlives the folders it lists.
        TempDir files;
        write_bmp_files(files.file("in"), "f", 2);
        std::filesystem::create_directories(files.file("plugins"));
        // IPSet=2 makes the window start in the folder of ISPath and list it. The settings text
        // has to be complete here, since the window reads it when it opens.
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\n");
        MainWindow& window = fixture.open();
        show_tab(fixture, plugin_tab);
        QCOMPARE(window.list_count(), 2);
        // Adds g0.bmp without telling the window. If this came before the opening, the count would
        // start at 3 and a missing relist would go unnoticed.
        write_bmp_files(files.file("in"), "g", 1);

        t_chooser_call call;
        answer_chooser(window, "", call);
        fixture.click(ids::plugin_folder_set);  // cancelled: nothing changes
        QCOMPARE(call.title, std::string("プラグインフォルダ設定"));
        // The chooser must belong to the tab's page, not to the main window or the button.
        QCOMPARE(call.owner, page(fixture, plugin_tab));
        QVERIFY(fixture.control<QLineEdit>(ids::plugin_folder)->text().isEmpty());
        QCOMPARE(window.list_count(), 2);

        answer_chooser(window, files.file("plugins"), call);
        fixture.click(ids::plugin_folder_set);
        QCOMPARE(fixture.control<QLineEdit>(ids::plugin_folder)->text().toStdString(), files.file("plugins"));
        QCOMPARE(fixture.program.settings.plugin_folder, files.file("plugins"));
        // The vectors are compared element by element, so this checks the order of the names as
        // well as the new file.
        QCOMPARE(fixture.listed(), (std::vector<std::string>{"f0.bmp", "f1.bmp", "g0.bmp"}));
        QCOMPARE(fixture.control<QTableWidget>(ids::plugin_list)->rowCount(), 0);  // no plug-ins in it
    }

    void the_plug_in_list_shows_the_plug_ins_of_the_folder()
    {
        TempDir files;
        write_bmp_files(files.file("in"), "f", 1);
        // The counterpart of f0.bmp: it gets into the list through the plug-in's format, while the
        // bitmap needs no plug-in.
        files.write("in/b.kvx", "KVX1");
        std::filesystem::create_directories(files.file("plugins"));
        std::filesystem::copy_file(KELVANE_TEST_PLUGIN_DIR "/kvx_reader.spi", files.file("plugins/kvx_reader.spi"));
        // One row of three cells as rows_of joins them: file name, extensions, formats. Within a
        // cell ";" parts the patterns and "/" the format names. The pattern is spelled *.KVX and
        // the file b.kvx, so the expected input list also shows that the difference in case does
        // not matter.
        const std::vector<std::string> kvx_row = {"kvx_reader.spi|*.KVX;*.kv1|KVX/KVX (old)"};
        const std::vector<std::string> inputs = {"b.kvx", "f0.bmp"};
        // At start the plug-ins are looked for and listed at once, so the
        // start-up listing already takes their formats.
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\n[Path]\nSPI=" + files.file("plugins") +
                              "\n");
        MainWindow& window = fixture.open();
        // The pointer is kept through the clearing and the setting below, so the list has to be
        // emptied and refilled in place; replacing the widget would leave this pointer dangling.
        auto* list = fixture.control<QTableWidget>(ids::plugin_list);
        QCOMPARE(rows_of(list), kvx_row);
        QCOMPARE(fixture.listed(), inputs);

        show_tab(fixture, plugin_tab);
        fixture.click(ids::plugin_folder_clear);
        QCOMPARE(list->rowCount(), 0);
        // The whole input list goes, f0.bmp included, although that file never depended on a
        // plug-in.
        QCOMPARE(window.list_count(), 0);
        t_chooser_call call;
        answer_chooser(window, files.file("plugins"), call);
        fixture.click(ids::plugin_folder_set);
        // Setting the same folder again must bring back exactly what the start showed, in the
        // plug-in list and in the input list.
        QCOMPARE(rows_of(list), kvx_row);
        QCOMPARE(fixture.listed(), inputs);
    }

    void clearing_the_plug_in_folder_empties_the_input_list()
    {
        TempDir files;
        write_bmp_files(files.file("in"), "f", 3);
        std::filesystem::create_directories(files.file("plugins"));
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\n[Path]\nSPI=" + files.file("plugins") +
                              "\n");
        MainWindow& window = fixture.open();
        QCOMPARE(fixture.control<QLineEdit>(ids::plugin_folder)->text().toStdString(), files.file("plugins"));
        QCOMPARE(window.list_count(), 3);
        // The folder holds no plug-in, so there would be nothing for the clearing to remove. The
        // name is planted after the opening, because the search for plug-ins at start belongs to
        // the opening.
        fixture.program.plugins.names = {"old.spi"};
        show_tab(fixture, plugin_tab);
        fixture.click(ids::plugin_folder_clear);
        QVERIFY(fixture.program.settings.plugin_folder.empty());
        QVERIFY(fixture.program.plugins.names.empty());
        QVERIFY(fixture.control<QLineEdit>(ids::plugin_folder)->text().isEmpty());
        QCOMPARE(fixture.control<QTableWidget>(ids::plugin_list)->rowCount(), 0);
        // Also when no plug-in format was listed; the folder box and the
        // count stay.
        QCOMPARE(window.list_count(), 0);
        QCOMPARE(window.folder_text(folder_box::input), files.file("in"));
        QCOMPARE(fixture.control<QLineEdit>(ids::file_count)->text(), QString("3"));
        // The settings are read back from the file only after the window has closed. The default
        // "<missing>" tells a key that is absent from one stored empty: the empty string expected
        // here means that SPI was written, with no folder.
        window.close();
        QCOMPARE(platform::Profile::load(fixture.settings_path).get_string("Path", "SPI", "<missing>", path_text_limit),
                 std::string());
    }

    // Runs the same settings through the three modes, with both keys set to the same number. Mode
    // 0 leaves the boxes empty, 1 takes ILPath and OLPath, 2 takes ISPath and OSPath.
    void the_start_up_folders_follow_ipset_and_opset()
    {
        TempDir files;
        write_bmp_files(files.file("last"), "l", 1);
        write_bmp_files(files.file("given"), "g", 2);
        // The two input folders hold 1 and 2 files, so the count alone tells which one was listed.
        // The output folders are never created; only their text is compared.
        const struct {
            int mode;
            std::string input;  // the input box's text
            int listed;
            std::string output;  // the output box's text
        } cases[] = {
            {0, "", 0, ""},
            {1, files.file("last"), 1, "/out/last"},
            {2, files.file("given"), 2, "/out/given"},
        };
        for (const auto& c : cases) {
            const std::string mode = std::to_string(c.mode);
            WindowFixture fixture("[Awin]\nIPSet=" + mode + "\nOPSet=" + mode + "\nILPath=" + files.file("last") +
                                  "\nISPath=" + files.file("given") + "\nOLPath=/out/last\nOSPath=/out/given\n");
            MainWindow& window = fixture.open();
            // The mode is given as the message, since a failure inside the loop would otherwise
            // not say which row it came from.
            QVERIFY2(window.folder_text(folder_box::input) == c.input, mode.c_str());
            QVERIFY2(window.list_count() == c.listed, mode.c_str());
            QVERIFY2(window.folder_text(folder_box::output) == c.output, mode.c_str());
            // The boxes show the given folders whatever the mode.
            QCOMPARE(fixture.control<QLineEdit>(ids::start_in_folder)->text().toStdString(), files.file("given"));
            QCOMPARE(fixture.control<QLineEdit>(ids::start_out_folder)->text(), QString("/out/given"));
            // Neither start-up folder joins a history before it is used.
            QVERIFY(window.history(folder_box::input).empty());
            QVERIFY(window.history(folder_box::output).empty());
        }
    }

    void the_start_up_set_buttons_fill_their_boxes()
    {
        // Both modes are 2 because the "設定" buttons of the start-up folders are enabled in that
        // mode alone. The paths need not exist, as choosing them lists nothing.
        WindowFixture fixture("[Awin]\nIPSet=2\nOPSet=2\nISPath=/old/in\n");
        MainWindow& window = fixture.open();
        show_tab(fixture, options_tab);
        t_chooser_call call;
        answer_chooser(window, "/new/in", call);
        fixture.click(ids::start_in_folder_set);
        QCOMPARE(call.title, std::string("フォルダ選択"));
        QCOMPARE(call.owner, page(fixture, options_tab));
        QCOMPARE(fixture.control<QLineEdit>(ids::start_in_folder)->text(), QString("/new/in"));
        answer_chooser(window, "/new/out", call);
        fixture.click(ids::start_out_folder_set);
        QCOMPARE(fixture.control<QLineEdit>(ids::start_out_folder)->text(), QString("/new/out"));
        // Chosen start-up folders are neither listed nor kept in a history.
        QCOMPARE(window.list_count(), 0);
        QVERIFY(window.history(folder_box::input).empty());
        answer_chooser(window, "", call);
        fixture.click(ids::start_in_folder_set);
        QCOMPARE(fixture.control<QLineEdit>(ids::start_in_folder)->text(), QString("/new/in"));
        // After the cancelled choice the window's own record must agree with the boxes: "/new/in"
        // is kept for the input, and the output's "/new/out" is not disturbed by a click on the
        // other button.
        QCOMPARE(window.start_folder_text(folder_box::input), std::string("/new/in"));
        QCOMPARE(window.start_folder_text(folder_box::output), std::string("/new/out"));
    }

    void the_end_message_box_silences_the_run_summary()
    {
        TempDir files;
        write_bmp_files(files.file("in"), "f", 2);
        std::filesystem::create_directories(files.file("out"));
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\nOPSet=2\nOSPath=" + files.file("out") +
                              "\n");
        fixture.open();
        show_tab(fixture, options_tab);
        fixture.click(ids::no_end_message);
        fixture.click(ids::convert);
        // Shows that the run really took place. Without this, a run that never started would also
        // leave no message and pass the next check.
        QCOMPARE(folder_entries(files.file("out")), (std::vector<std::string>{"f0.bmp", "f1.bmp"}));
        QVERIFY(fixture.messages.empty());
        // The second click unticks the box, so the same window must report its next run. Only the
        // message is checked then, which keeps the test free of how names already in the output
        // folder are treated.
        fixture.click(ids::no_end_message);
        fixture.click(ids::convert);
        // The count is checked first because a failed QCOMPARE leaves the test function, so
        // messages[0] is not read from an empty vector.
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].caption, std::string("変換終了"));
    }

    // The box shows Threads ("自動" for 0, also when the key is missing),
    // writes it as it changes, and the settings file keeps it at closing.
    void the_threads_box_shows_and_keeps_threads()
    {
        struct Case {
            std::string stored;
            int shown;
            QString text;
        };
        // With the step up below, the rows end as follows: a missing key goes from 0 to 1, a
        // stored 3 to 4, and a stored 0 to 1. The first and last rows differ only in whether the
        // key exists.
        const Case cases[] = {{"", 0, "自動"}, {"[SImg]\nThreads=3\n", 3, "3"}, {"[SImg]\nThreads=0\n", 0, "自動"}};
        for (const auto& c : cases) {
            WindowFixture fixture(c.stored);
            MainWindow& window = fixture.open();
            // Needed for the isVisible check: a widget on a page that is not shown counts as
            // hidden.
            show_tab(fixture, options_tab);
            auto* box = fixture.control<QSpinBox>(ids::threads_box);
            QCOMPARE(box->value(), c.shown);
            QCOMPARE(box->text(), c.text);
            QVERIFY(box->isVisible() && box->isEnabled());
            box->stepUp();
            // The running program's setting must follow at once, before any closing; the file is
            // checked separately after it. The -1 used there as default cannot be mistaken for a
            // stored result of 1 or 4.
            QCOMPARE(fixture.program.settings.threads, c.shown + 1);
            window.close();
            QCOMPARE(platform::Profile::load(fixture.settings_path).get_int("SImg", "Threads", -1), c.shown + 1);
        }
    }

    // Set to 1 in the box, a run converts one file at a time again: Esc
    // seen after the third file stops it there.
    void threads_one_from_the_box_stops_after_the_current_file()
    {
        TempDir files;
        write_bmp_files(files.file("in"), "f", 10);
        std::filesystem::create_directories(files.file("out"));
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\nOPSet=2\nOSPath=" + files.file("out") +
                              "\n");
        MainWindow& window = fixture.open();
        show_tab(fixture, options_tab);
        // Must be set before the run. With several files in work at a time, others could already
        // be finished when the key is seen, and the exact list of outputs would not hold.
        fixture.control<QSpinBox>(ids::threads_box)->setValue(1);
        QLineEdit* folder_edit = fixture.control<QComboBox>(ids::input_folder)->lineEdit();
        // Installed before the click because the hook is called while the click's run is in
        // progress. Pumps count from 0, so pump 2 comes after f2.bmp; the remaining seven of the
        // ten files would show a stop that failed.
        window.set_pump_hook([&](int pump) {
            if (pump == 2) {
                // The key is posted, not sent, so it waits in the queue until the run itself
                // handles events, as a real key press would. Qt takes ownership of posted events
                // and deletes them, which is why they are made with new.
                QCoreApplication::postEvent(folder_edit,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                QCoreApplication::postEvent(folder_edit,
                                            new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
            }
        });
        fixture.click(ids::convert);
        QCOMPARE(folder_entries(files.file("out")), (std::vector<std::string>{"f0.bmp", "f1.bmp", "f2.bmp"}));
    }
};

}  // namespace kelvane

// Stands outside the namespace, hence the qualified class name. The .moc file included after it
// holds the meta-object code that a Q_OBJECT class needs when it is declared in a .cpp file.
KELVANE_UI_TEST_MAIN(kelvane::OptionTests)
#include "option_tests.moc"
