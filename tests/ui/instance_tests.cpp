// The single-instance rule with a real second process: it asks the running
// window to come forward and ends without touching its settings file.
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "platform/file_system.h"
#include "ui/control_ids.h"
#include "ui/single_instance.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

namespace kelvane {

class InstanceTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_second_start_raises_the_first_window_lists_its_folder_and_ends()
    {
        // The second process is a copy of the program in a private folder,
        // so its settings file would be there; it shares the runtime folder
        // (and so the instance socket) with the window of this test.
        TempDir place;
        const std::string program = place.file("kelvane");
        std::filesystem::copy_file(KELVANE_PROGRAM, program);
        const std::string runtime = place.file("run");
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        write_bmp_files(place.file("photos"), "p", 2);

        WindowFixture fixture;
        fixture.open();
        SingleInstance first(QString::fromStdString(runtime) + "/kelvane-instance");
        std::vector<std::string> asked;
        QVERIFY(first.listen([&](const std::string& folder) {
            asked.push_back(folder);
            fixture.window().second_start(folder);
        }));

        // Without a folder, then with one relative to the second start's
        // own working folder.
        for (const QStringList& arguments : {QStringList{}, QStringList{"photos"}}) {
            QProcess second;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
            environment.insert("QT_QPA_PLATFORM", "offscreen");
            second.setProcessEnvironment(environment);
            second.setWorkingDirectory(QString::fromStdString(place.path()));
            second.start(QString::fromStdString(program), arguments);
            QVERIFY(second.waitForStarted(10000));
            // This process must keep answering while the second one asks.
            QElapsedTimer waited;
            waited.start();
            while (second.state() != QProcess::NotRunning && waited.elapsed() < 60000)
                QTest::qWait(20);
            if (second.state() != QProcess::NotRunning) {
                second.kill();
                second.waitForFinished();
                QFAIL("the second start kept running");
            }
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
            QTRY_COMPARE(asked.size(), static_cast<std::size_t>(arguments.size() + 1));
        }
        QCOMPARE(asked, (std::vector<std::string>{"", platform::real_path(place.file("photos"))}));
        QCOMPARE(fixture.listed(), (std::vector<std::string>{"p0.bmp", "p1.bmp"}));
        QVERIFY(!std::filesystem::exists(place.file("kelvane.ini")));
        QVERIFY(fixture.window().isVisible());
    }

    void a_folder_named_during_a_run_is_listed_after_it()
    {
        TempDir place;
        write_bmp_files(place.file("in"), "a", 3);
        write_bmp_files(place.file("later"), "b", 1);
        std::filesystem::create_directory(place.file("out"));
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + place.file("in") + "\nOPSet=2\nOSPath=" + place.file("out") +
                              "\n");
        MainWindow& window = fixture.open();
        QCOMPARE(fixture.listed().size(), std::size_t{3});
        window.set_pump_hook([&](int pump) {
            if (pump == 0)
                window.second_start(place.file("later"));
        });
        fixture.click(ids::convert);
        QCOMPARE(fixture.listed(), std::vector<std::string>{"b0.bmp"});
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QVERIFY(fixture.messages[0].text.find("出力ファイル数  3") != std::string::npos);
        QCOMPARE(std::distance(std::filesystem::directory_iterator(place.file("out")), {}), 3);
    }

    void without_a_running_instance_nobody_answers()
    {
        TempDir place;
        SingleInstance lone(QString::fromStdString(place.file("kelvane-instance")));
        QVERIFY(!lone.ask_running_instance());
        QVERIFY(lone.listen([](const std::string&) {}));
        SingleInstance later(QString::fromStdString(place.file("kelvane-instance")));
        QVERIFY(later.ask_running_instance());
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::InstanceTests)
#include "instance_tests.moc"
