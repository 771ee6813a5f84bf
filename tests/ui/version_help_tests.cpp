// "Ver." and "ヘルプ": the version window with its texts, its modality and
// "OK"; the help page of each tab beside the program.
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/control_ids.h"
#include "ui/tab_control.h"
#include "ui/version_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QWindow>

#include <fstream>
#include <sstream>

namespace kelvane {

namespace {

// A click as the window system delivers it, so that a modal window can
// block it (a click sent to the widget itself would pass).
void system_click(QWidget* control)
{
    // The event goes to the native window, so the point is mapped from the control to its
    // top-level window. windowHandle() is null until that window has been created, so it has to be
    // shown first.
    QWidget* top = control->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, control->mapTo(top, control->rect().center()));
}

// Finds the visible version windows among the main window's descendants by object name. One that
// is closed but still exists as a hidden child does not count.
std::vector<QWidget*> version_windows(MainWindow& window)
{
    // Deferred deletions normally wait for the event loop. Running them here destroys closed
    // windows before the search, so a pointer from an earlier call may be dangling after this one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<QWidget*> found;
    for (QWidget* version : window.findChildren<QWidget*>(version_window_name))
        if (version->isVisible())
            found.push_back(version);
    return found;
}

// A file that cannot be opened gives an empty string, which makes the callers' checks for a
// heading or for some content fail.
std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Each test opens a window of its own. Those that click the help button replace the URL opener
// with a lambda that records the address, so no browser starts, and the fixture records the
// message boxes.
class VersionHelpTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_version_window_shows_its_texts_centred_on_the_main_window()
    {
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        fixture.click(ids::version);
        const auto shown = version_windows(window);
        QCOMPARE(shown.size(), std::size_t{1});
        QWidget* version = shown[0];
        QCOMPARE(version->windowTitle(), QString("バージョン情報"));
        QCOMPARE(version->size(), QSize(235, 104));
        QVERIFY(version->isWindow());
        QVERIFY(!(version->windowFlags() & Qt::WindowMinimizeButtonHint));
        const QRect main = window.frameGeometry();
        const QRect outer = version->frameGeometry();
        // Left edge plus right edge minus the version window's width, halved, with the window
        // frames included. For a main window at x 100, 500 wide, and a version window 241 wide:
        // (100 + 600 - 241) / 2 = 229, rounded down.
        QCOMPARE(outer.x(), (main.x() + main.x() + main.width() - outer.width()) / 2);
        QCOMPARE(outer.y(), (main.y() + main.y() + main.height() - outer.height()) / 2);

        std::vector<std::pair<QString, QRect>> labels;
        // The labels are compared in the order findChildren() returns them, so their order as
        // children counts as well as text and place.
        for (QLabel* label : version->findChildren<QLabel*>())
            labels.emplace_back(label->text(), label->geometry());
        QCOMPARE(labels, (std::vector<std::pair<QString, QRect>>{
                             {"Kelvane  version " KELVANE_VERSION, {10, 10, 160, 12}},
                             {"Qt " + QString::fromLatin1(qVersion()) + " で動作しています", {28, 30, 195, 12}}}));
        auto* ok = find_control<QPushButton>(version, ids::version_ok);
        QVERIFY(ok != nullptr);
        QCOMPARE(ok->text(), QString("OK"));
        QCOMPARE(ok->geometry(), QRect(139, 75, 88, 21));
        // No link: the project has no web page to point to.
        QCOMPARE(version->findChildren<QWidget*>().size(), qsizetype{3});
        QCOMPARE(version->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(ok->cursor().shape(), Qt::ArrowCursor);
    }

    void the_main_window_takes_no_input_until_ok_or_the_close_box()
    {
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        std::vector<QUrl> opened;
        window.set_url_opener([&](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // One round for each way out: the OK button, then closing the window.
        for (bool by_ok : {true, false}) {
            system_click(fixture.control<QWidget>(ids::version));
            QCOMPARE(version_windows(window).size(), std::size_t{1});
            QWidget* version = version_windows(window)[0];
            // Neither "Ver." nor "ヘルプ" of the main window reacts.
            system_click(fixture.control<QPushButton>(ids::version));
            system_click(fixture.control<QPushButton>(ids::help));
            // Still the one window from the first click, so the second click on the version button
            // was blocked.
            QCOMPARE(version_windows(window).size(), std::size_t{1});
            // A help click that got through would have left either an address or a message.
            QVERIFY(fixture.messages.empty() && opened.empty());

            if (by_ok)
                system_click(find_control<QPushButton>(version, ids::version_ok));
            else
                QVERIFY(version->close());
            // Whichever way it was closed, no version window may be left over, or the count of one
            // in the next round would be wrong.
            QVERIFY(version_windows(window).empty());
        }
        // The main window reacts again.
        system_click(fixture.control<QPushButton>(ids::version));
        QCOMPARE(version_windows(window).size(), std::size_t{1});
        QVERIFY(version_windows(window)[0]->close());
    }

    void help_opens_the_page_of_the_current_tab_beside_the_program()
    {
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        window.set_help_folder(KELVANE_HELP_DIR);
        std::vector<QUrl> opened;
        window.set_url_opener([&](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // Indexed by tab number, so the entries have to stand in the order of the tabs. A tab
        // added or moved means a change here and to the two counts of 5 below.
        const struct {
            const char* page;
            const char* title;
        } topics[] = {{"input.html", "入力設定"},
                      {"output.html", "出力設定"},
                      {"file-name.html", "ファイル名"},
                      {"plugin.html", "プラグイン"},
                      {"options.html", "オプション"}};
        for (int tab = 0; tab < 5; ++tab) {
            window.tabs()->tab_bar()->setCurrentIndex(tab);
            fixture.click(ids::help);
            const std::string path = std::string(KELVANE_HELP_DIR) + "/" + topics[tab].page;
            // Only the latest address is compared here; the count after the loop makes sure that
            // each click opened exactly one.
            QCOMPARE(opened.back(), QUrl::fromLocalFile(QString::fromStdString(path)));
            // The page is there and is the tab's topic.
            const std::string text = file_text(path);
            QVERIFY2(text.find(std::string("<h1>") + topics[tab].title + "</h1>") != std::string::npos, path.c_str());
        }
        QCOMPARE(opened.size(), std::size_t{5});
        QVERIFY(fixture.messages.empty());
        // These two belong to no tab, so the loop has not covered them; here they only have to
        // exist with some content.
        for (const char* page : {"index.html", "style.css"})
            QVERIFY(!file_text(std::string(KELVANE_HELP_DIR) + "/" + page).empty());
    }

    void missing_help_pages_or_no_browser_are_reported()
    {
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        // Nothing creates this folder inside the fixture's private one, so the page cannot be
        // found.
        const std::string missing = fixture.folder.file("help");
        window.set_help_folder(missing);
        bool browser = true;
        std::vector<QUrl> opened;
        // browser is captured by reference: setting it to false later changes what this same
        // opener answers.
        window.set_url_opener([&](const QUrl& url) {
            opened.push_back(url);
            return browser;
        });
        fixture.click(ids::help);
        // The missing page has to be noticed before the opener is called.
        QVERIFY(opened.empty());
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        // The window starts on its first tab, so input.html is the page named in the message.
        QCOMPARE(fixture.messages[0].text, "ヘルプファイルが見つかりません。\r\n" + missing + "/input.html");
        QCOMPARE(fixture.messages[0].caption, std::string("Error"));
        QVERIFY(fixture.messages[0].icon == message_icon::warning);

        // Now the page exists but the opener answers false, which is the other failure.
        window.set_help_folder(KELVANE_HELP_DIR);
        browser = false;
        fixture.click(ids::help);
        // The opener was tried once, and its refusal added a second message to the one from the
        // missing page.
        QCOMPARE(opened.size(), std::size_t{1});
        QCOMPARE(fixture.messages.size(), std::size_t{2});
        // The page's path, to open by hand.
        QCOMPARE(fixture.messages[1].text,
                 std::string("ヘルプを開けませんでした。\r\n") + KELVANE_HELP_DIR + "/input.html");
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::VersionHelpTests)
#include "version_help_tests.moc"
