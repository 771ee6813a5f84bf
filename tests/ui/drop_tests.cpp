// Files dropped on the main window: the first local file of the drop is
// converted into the output folder, with the window disabled and titled
// "処理中..." while it works, wherever on the window the drop lands.
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/control_ids.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <filesystem>

namespace kelvane {

namespace {

// A drag from a file manager (the URLs, and their text for text boxes)
// entering the window over a control and dropping there, as the window
// system delivers it.
void drop_urls(MainWindow& window, const QList<QUrl>& urls, QWidget* over)
{
    QMimeData data;
    data.setUrls(urls);
    // A text box accepts dropped text, so this gives the box under the drop something it could
    // wrongly take. The list of URLs must not be empty.
    data.setText(urls.first().toString());
    // The events go to the native window, so the point has to be in the main window's coordinates,
    // not the control's.
    const QPoint at = over->mapTo(&window, over->rect().center());
    // Qt chooses the widget that receives a drop while it handles the enter event, so a drop
    // without one before it would reach nothing.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &drop);
}

// Keeps the order of the paths, which decides the file that counts as the first.
QList<QUrl> local_files(const std::vector<std::string>& paths)
{
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    return urls;
}

// What the window looked like at the moment a message was shown, which can no longer be seen once
// the call has returned.
struct t_window_state {
    bool enabled;
    QString title;
};

// Records the window's state whenever a message box shows.
void watch_messages(WindowFixture& fixture, std::vector<t_window_state>& states)
{
    MainWindow& window = fixture.window();
    // The hook adds to fixture.messages itself, since the tests wait on that list. Both lists grow
    // together, so states[0] belongs to messages[0]. It keeps a reference to states, which must
    // therefore live as long as messages can appear.
    window.set_message_hook([&fixture, &states, &window](const std::string& text, const std::string& caption,
                                                         message_icon icon, const std::string& details) {
        fixture.messages.push_back({text, caption, icon, details});
        states.push_back({window.isEnabled(), window.windowTitle()});
    });
}

}  // namespace

class DropTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void only_the_first_dropped_file_is_converted()
    {
        TempDir files;
        write_bmp_files(files.file("in"), "f", 3);
        std::filesystem::create_directories(files.file("out"));
        // IFmt=2 selects PNG as the input format while the dropped files are BMP, so the test also
        // shows that a drop neither depends on that setting nor changes it.
        WindowFixture fixture("[Awin]\nOPSet=2\nOSPath=" + files.file("out") + "\n[SImg]\nIFmt=2\n");
        MainWindow& window = fixture.open();
        std::vector<t_window_state> states;
        watch_messages(fixture, states);
        auto* output_box = fixture.control<QComboBox>(ids::output_folder);

        // f1 comes first although f0 sorts before it, so taking the first by name would convert
        // the wrong file.
        drop_urls(window, local_files({files.file("in/f1.bmp"), files.file("in/f0.bmp"), files.file("in/f2.bmp")}),
                  output_box->lineEdit());
        // Keeps handling events until the message arrives, so the conversion need not be finished
        // when the drop event returns.
        QTRY_COMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, std::string("入力ファイル数  1\r\n\r\n出力ファイル数  1    "));
        QCOMPARE(fixture.messages[0].caption, std::string("処理終了"));
        QCOMPARE(fixture.messages[0].icon, message_icon::information);
        QCOMPARE(folder_entries(files.file("out")), std::vector<std::string>{"f1.bmp"});
        // Rewriting this BMP as a BMP must give the same bytes.
        QCOMPARE(read_file_bytes(files.file("out/f1.bmp")), read_file_bytes(files.file("in/f1.bmp")));

        // Disabled and busy while the file converts; restored after it.
        QVERIFY(!states[0].enabled);
        QCOMPARE(states[0].title, QString("処理中..."));
        QVERIFY(window.isEnabled());
        QCOMPARE(window.windowTitle(), QString("Kelvane"));
        QCOMPARE(fixture.program.settings.input_format, t_input_format::png);
        // The dropped path did not land in the box under it.
        QCOMPARE(output_box->currentText().toStdString(), files.file("out"));
        // Only the configured folder is in the history, so the drop added no entry either.
        QCOMPARE(window.history(folder_box::output), std::vector<std::string>{files.file("out")});
    }

    void a_drop_without_an_output_folder_converts_nothing()
    {
        TempDir files;
        write_bmp_files(files.file("in"), "f", 1);
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        std::vector<t_window_state> states;
        watch_messages(fixture, states);
        drop_urls(window, local_files({files.file("in/f0.bmp")}), fixture.control<QWidget>(ids::convert));
        QTRY_COMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].text, std::string("出力先フォルダが設定されていません。"));
        QCOMPARE(fixture.messages[0].caption, std::string("Error"));
        // Unlike in the test above, the window is still enabled here: the missing folder is
        // reported without the window going into its busy state.
        QVERIFY(states[0].enabled);
        QVERIFY(window.isEnabled());
        QCOMPARE(window.windowTitle(), QString("Kelvane"));
        // Nothing was written beside the source file either.
        QCOMPARE(folder_entries(files.file("in")), std::vector<std::string>{"f0.bmp"});
    }

    void a_drop_during_a_run_waits_for_the_run_to_end()
    {
        TempDir files;
        write_bmp_files(files.file("in"), "f", 3);
        write_bmp_files(files.file("dropped"), "d", 1);
        std::filesystem::create_directories(files.file("out"));
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\nOPSet=2\nOSPath=" + files.file("out") +
                              "\n");
        MainWindow& window = fixture.open();
        // The drop reaches the window while the run converts its first file,
        // so the run's pump is the first to see it.
        QMimeData data;
        // The posted events hold only a pointer to this data, so it has to live until they are
        // delivered; it lasts to the end of the test.
        data.setUrls(local_files({files.file("dropped/d0.bmp")}));
        // Only pump 0 posts the drop; without the check every later pump would post another.
        window.set_pump_hook([&](int pump) {
            if (pump != 0)
                return;
            const QPoint at = window.rect().center();
            // postEvent takes ownership and deletes the event after delivery, so it must come from
            // new. The enter is posted before the drop and is delivered in that order.
            QCoreApplication::postEvent(window.windowHandle(),
                                        new QDragEnterEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(window.windowHandle(),
                                        new QDropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier));
        });
        fixture.click(ids::convert);
        // The run's message must come first and count 3 files, not 4: the dropped file is not
        // added to the run but converted afterwards, with a message of its own.
        QTRY_COMPARE(fixture.messages.size(), std::size_t{2});
        QCOMPARE(fixture.messages[0].caption, std::string("変換終了"));
        QCOMPARE(fixture.messages[0].text, std::string("入力ファイル数  3\r\n\r\n出力ファイル数  3    "));
        QCOMPARE(fixture.messages[1].caption, std::string("処理終了"));
        QCOMPARE(fixture.messages[1].text, std::string("入力ファイル数  1\r\n\r\n出力ファイル数  1    "));
        QCOMPARE(folder_entries(files.file("out")), (std::vector<std::string>{"d0.bmp", "f0.bmp", "f1.bmp", "f2.bmp"}));
        QVERIFY(window.isEnabled());
        QCOMPARE(window.windowTitle(), QString("Kelvane"));
    }

    void a_drop_of_something_other_than_a_local_file_is_refused()
    {
        TempDir files;
        // An output folder is set, so a missing one cannot be what stops this drop.
        WindowFixture fixture("[Awin]\nOPSet=2\nOSPath=" + files.path() + "\n");
        MainWindow& window = fixture.open();
        drop_urls(window, {QUrl("https://example.invalid/a.bmp")}, &window);
        QCoreApplication::processEvents();
        // No message is expected, so there is nothing to wait for; the short pause gives a late
        // one time to appear before the check.
        QTest::qWait(20);
        QVERIFY(fixture.messages.empty());
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::DropTests)
#include "drop_tests.moc"
