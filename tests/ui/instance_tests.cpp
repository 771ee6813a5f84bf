// The single-instance rule with a real second process: it asks the running
// window to come forward and ends without touching its settings file.
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/single_instance.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

namespace kelvane {

class InstanceTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_second_start_raises_the_first_window_and_ends()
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

        WindowFixture fixture;
        fixture.open();
        SingleInstance first(QString::fromStdString(runtime) + "/kelvane-instance");
        int raised = 0;
        QVERIFY(first.listen([&] {
            ++raised;
            fixture.window().bring_to_front();
        }));

        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(environment);
        second.start(QString::fromStdString(program), {});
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
        QTRY_COMPARE(raised, 1);
        QVERIFY(!std::filesystem::exists(place.file("kelvane.ini")));
        QVERIFY(fixture.window().isVisible());
    }

    void without_a_running_instance_nobody_answers()
    {
        TempDir place;
        SingleInstance lone(QString::fromStdString(place.file("kelvane-instance")));
        QVERIFY(!lone.ask_running_instance());
        QVERIFY(lone.listen([] {}));
        SingleInstance later(QString::fromStdString(place.file("kelvane-instance")));
        QVERIFY(later.ask_running_instance());
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::InstanceTests)
#include "instance_tests.moc"
