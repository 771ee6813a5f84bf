// The window program's command line, run as a user runs it: --help and
// --version without a window, one line and exit 1 without a display, a
// folder (or a file's folder) listed as the input folder.
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/command_line.h"
#include "ui/control_ids.h"
#include "ui/version_window.h"

#include <QComboBox>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

namespace kelvane {

namespace {

struct t_program_run {
    // The program's own code, or -1 after a crash or a timeout, so neither can pass for the 0, 1
    // or 2 that the tests expect.
    int exit_code;
    QString out;
    QString err;
};

// The program with the environment less the display and language variables
// (so Japanese), plus the given ones; its own runtime folder keeps Qt from warning about a missing one.
t_program_run run_program(const QStringList& arguments, const QStringList& variables)
{
    // Declared before the process, so it is destroyed after it and the folder outlasts the program
    // that uses it.
    TempDir runtime;
    // Qt also warns on stderr when the runtime folder is open to others, and the tests compare
    // stderr.
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
    // Removed before the given variables go in, so a test's own DISPLAY or LANG survives while the
    // machine's settings cannot change the result.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        environment.remove(name);
    // Split at the first "=" only: "DISPLAY=:7391" becomes the name DISPLAY and the value ":7391",
    // and a further "=" would stay in the value.
    for (const QString& variable : variables)
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    process.setProcessEnvironment(environment);
    process.start(KELVANE_PROGRAM, arguments);
    // This is false after 60 seconds, and also when the program could not be started at all; both
    // end in the same -1 result.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Collects the killed process before the QProcess is destroyed.
        process.waitForFinished();
        return {-1, {}, "did not end"};
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into -1
    // here.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

// Qt Test runs each private slot as a test. A slot with the suffix _data is not a test itself: it
// fills the rows for the slot of the same name, which then runs once per row.
class CommandLineTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives only the start of the expected output. An empty start is stricter: that
    // stream must then stay wholly empty.
    void the_program_answers_without_opening_a_window_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("out_start");
        QTest::addColumn<QString>("err_start");
        QTest::newRow("--version") << QStringList{"--version"} << QStringList{} << 0
                                   << QString("kelvane " KELVANE_VERSION "\n") << QString("");
        QTest::newRow("--help") << QStringList{"--help"} << QStringList{} << 0
                                << QString("使い方: kelvane [フォルダ]\n") << QString("");
        QTest::newRow("-h with a display") << QStringList{"-h"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << 0
                                           << QString("使い方: kelvane [フォルダ]\n") << QString("");
        QTest::newRow("no display") << QStringList{} << QStringList{} << 1 << QString("")
                                    << QString("kelvane: ウィンドウを開けません: ディスプレイがありません");
        // A display is named here, so this row gets past the check for a missing one and fails on
        // connecting. Only the text up to the last colon is compared, not the reason that follows
        // it.
        QTest::newRow("a display that is not there") << QStringList{} << QStringList{"DISPLAY=:7391"} << 1
                                                     << QString("") << QString("kelvane: ウィンドウを開けません: ");
        // The offscreen platform serves as a display, so exit 2 can only come from the argument
        // and not from a missing display, which would give 1.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << 2
                                        << QString("") << QString("kelvane: 不明なオプション --bogus\n");
        QTest::newRow("missing folder") << QStringList{"/nonexistent/kelvane"}
                                        << QStringList{"QT_QPA_PLATFORM=offscreen"} << 2 << QString("")
                                        << QString(
                                               "kelvane: /nonexistent/kelvane: ファイルまたはフォルダがありません\n");
    }

    void the_program_answers_without_opening_a_window()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, variables);
        QFETCH(int, exit_code);
        QFETCH(QString, out_start);
        QFETCH(QString, err_start);
        const t_program_run run = run_program(arguments, variables);
        QCOMPARE(run.exit_code, exit_code);
        // A null text starts with no empty one.
        QVERIFY2(out_start.isEmpty() || run.out.startsWith(out_start), qPrintable(run.out));
        QVERIFY2(err_start.isEmpty() || run.err.startsWith(err_start), qPrintable(run.err));
        // Errors are one line each.
        QVERIFY2(run.err.count('\n') <= 1, qPrintable(run.err));
        // The prefix checks above let an empty expectation pass whatever was printed, so silence
        // has to be checked separately.
        if (out_start.isEmpty())
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        if (err_start.isEmpty())
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    }

    void the_version_window_and_version_name_one_version()
    {
        const t_program_run run = run_program({"--version"}, {});
        QVERIFY(run.out.startsWith("kelvane ") && run.out.endsWith("\n"));
        // "kelvane " is 8 characters long and the newline is one: "kelvane 1.2\n" leaves "1.2".
        // The check above guarantees that both are there to cut.
        const QString version = run.out.mid(8).chopped(1);
        QCOMPARE(version_text(), "Kelvane  version " + version);
    }

    // English where the locale asks for English before Japanese, as gettext
    // reads the variables; Japanese otherwise. The locales need not be
    // installed.
    void help_is_in_the_language_the_locale_asks_for_data()
    {
        // run_program clears the language variables first, so a row's own are the only ones the
        // program sees.
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<bool>("english");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("C") << QStringList{"LANG=C.UTF-8"} << false;
        QTest::newRow("Japanese") << QStringList{"LANG=ja_JP.UTF-8"} << false;
        QTest::newRow("English") << QStringList{"LANG=en_US.UTF-8"} << true;
        QTest::newRow("British English") << QStringList{"LANG=en_GB"} << true;
        // The next two rows set variables that disagree, to fix the precedence: LC_ALL beats
        // LC_MESSAGES, which beats LANG.
        QTest::newRow("LC_MESSAGES before LANG") << QStringList{"LANG=ja_JP.UTF-8", "LC_MESSAGES=en_US.UTF-8"} << true;
        QTest::newRow("LC_ALL before both") << QStringList{"LANG=en_US.UTF-8", "LC_ALL=ja_JP.UTF-8"} << false;
        QTest::newRow("LANGUAGE's list first") << QStringList{"LANG=ja_JP.UTF-8", "LANGUAGE=en:ja"} << true;
        // French is skipped because there is no such text, then "ja" matches and ends the search
        // before "en" is reached.
        QTest::newRow("LANGUAGE past a language it has not")
            << QStringList{"LANG=fr_FR.UTF-8", "LANGUAGE=fr:ja:en"} << false;
        // gettext ignores LANGUAGE when the locale is C, so the "en" has no effect and the
        // Japanese text stays.
        QTest::newRow("LANGUAGE not in the C locale") << QStringList{"LANG=C", "LANGUAGE=en"} << false;
        // A language without a text of its own falls back to Japanese, not to English.
        QTest::newRow("another language") << QStringList{"LANG=de_DE.UTF-8"} << false;
    }

    void help_is_in_the_language_the_locale_asks_for()
    {
        QFETCH(QStringList, variables);
        QFETCH(bool, english);
        const t_program_run help = run_program({"--help"}, variables);
        QCOMPARE(help.exit_code, 0);
        // The English pages are in the en folder below the Japanese ones, so the path changes with
        // the language as well as the label.
        const QString help_line =
            english ? "Help: " KELVANE_HELP_DIR "/en/index.html\n" : "ヘルプ: " KELVANE_HELP_DIR "/index.html\n";
        QVERIFY2(help.out.startsWith(english ? "Usage: kelvane [FOLDER]\n" : "使い方: kelvane [フォルダ]\n"),
                 qPrintable(help.out));
        QVERIFY2(help.out.contains(help_line), qPrintable(help.out));
        // With a display provided, the option is the only thing left to complain about, and the
        // whole of stderr can be compared.
        const t_program_run bogus = run_program({"--bogus"}, variables + QStringList{"QT_QPA_PLATFORM=offscreen"});
        QCOMPARE(bogus.err, english ? QString("kelvane: unknown option --bogus\n")
                                    : QString("kelvane: 不明なオプション --bogus\n"));
        // The same variables without a display, so the message for a failed start is checked in
        // the same language.
        const t_program_run no_display = run_program({}, variables);
        QVERIFY2(no_display.err.startsWith(english ? "kelvane: cannot open the window: there is no display"
                                                   : "kelvane: ウィンドウを開けません: ディスプレイがありません"),
                 qPrintable(no_display.err));
    }

    void help_names_the_help_pages_and_the_plug_ins_of_the_build_tree()
    {
        const t_program_run run = run_program({"--help"}, {});
        QVERIFY2(run.out.contains("ヘルプ: " KELVANE_HELP_DIR "/index.html\n"), qPrintable(run.out));
        QVERIFY2(run.out.contains("プラグイン: " KELVANE_PLUGINS_SEEN "\n"), qPrintable(run.out));
    }

    void a_folder_or_a_file_on_the_command_line_is_the_input_folder()
    {
        TempDir files;
        write_bmp_files(files.file("photos"), "p", 2);
        // Both forms must give the same folder: for photos/p1.bmp it is the parent, and the
        // listing still shows p0.bmp too.
        for (const std::string& given : {files.file("photos"), files.file("photos/p1.bmp")}) {
            std::string error;
            auto arguments = parse_window_arguments({given}, error);
            // Has to come before the dereference below, since a refused command line leaves the
            // optional empty.
            QVERIFY2(arguments.has_value(), error.c_str());
            QCOMPARE(arguments->input_folder, files.file("photos"));
            // A new window for each form, so the second listing cannot be left over from the
            // first.
            WindowFixture fixture;
            fixture.open().open_input_folder(arguments->input_folder);
            QCOMPARE(fixture.control<QComboBox>(ids::input_folder)->currentText().toStdString(), files.file("photos"));
            QCOMPARE(fixture.listed(), (std::vector<std::string>{"p0.bmp", "p1.bmp"}));
        }
        std::string error;
        // Both folders exist, so it is their number that is refused; the message names the second
        // one.
        QVERIFY(!parse_window_arguments({files.file("photos"), files.path()}, error));
        QCOMPARE(error, "フォルダは一つだけ指定してください: " + files.path());
        // "--" ends the options, so "-" is taken as a name and not as an option.
        auto relative = parse_window_arguments({"--", "-"}, error);
        QVERIFY(!relative);  // "-" names no folder here
    }
};

}  // namespace kelvane

// A class with Q_OBJECT in a .cpp file needs its moc output included in that same file, after the
// class definition, or the program does not link.
KELVANE_UI_TEST_MAIN(kelvane::CommandLineTests)
#include "command_line_tests.moc"
