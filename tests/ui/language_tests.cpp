// The window in one language from end to end, built once for Japanese and
// once for English: its pages, dialogs and Qt's own dialogs and buttons
// show no text of the other language, the message boxes' captions follow,
// and the help opens the pages of the language, each explaining every text
// of its tab.
#include "platform/message_catalog.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/comment_dialog.h"
#include "ui/control_ids.h"
#include "ui/gui_style.h"
#include "ui/message_box.h"
#include "ui/output_page.h"
#include "ui/qt_texts.h"
#include "ui/tab_control.h"
#include "ui/version_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kelvane {

namespace {

#if KELVANE_TEST_JAPANESE
// The language is fixed when the test is built: one source gives two test programs, and a build
// that leaves the macro undefined or 0 is the English one. Because this is a constant rather than
// a macro, the branches on it below are compiled in both builds.
constexpr bool japanese = true;
#else
constexpr bool japanese = false;
#endif

// Reads the file in one go. A file that cannot be opened gives an empty string instead of an
// error, so the help test's "not empty" checks are also checks that the file exists.
std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every text a widget and its children show: labels, buttons, frames, tabs,
// list headers, number boxes' special texts, window titles.
QStringList shown_texts(const QWidget* root)
{
    // The search goes down through all levels of children and takes hidden widgets too, so pages
    // behind other tabs and dialogs not yet shown are covered. Repeated texts stay in the list.
    QStringList texts;
    // findChildren leaves out the root itself, and the titles of child windows are not asked for.
    // A child window's title therefore needs a call of its own with that window as root.
    if (!root->windowTitle().isEmpty())
        texts << root->windowTitle();
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QGroupBox* group : root->findChildren<QGroupBox*>())
        texts << group->title();
    for (const QTabBar* tabs : root->findChildren<QTabBar*>())
        for (int tab = 0; tab < tabs->count(); ++tab)
            texts << tabs->tabText(tab);
    // Only column titles are read. A header without a model is skipped, since the loop below asks
    // the model for its column count.
    for (const QHeaderView* header : root->findChildren<QHeaderView*>())
        if (header->orientation() == Qt::Horizontal && header->model() != nullptr)
            for (int column = 0; column < header->model()->columnCount(); ++column)
                texts << header->model()->headerData(column, Qt::Horizontal).toString();
    // A number box without a special text returns an empty one, which the removal below takes out
    // again.
    for (const QSpinBox* box : root->findChildren<QSpinBox*>())
        texts << box->specialValueText();
    // Empty texts belong to neither language, and left in they would inflate the count the first
    // test checks.
    texts.removeAll(QString());
    return texts;
}

// The texts of the other language: Japanese characters in the English
// window; in the Japanese one, English words (the names of formats and
// standards stay as they are).
QStringList foreign_texts(const QStringList& texts)
{
    // The first range runs from Japanese punctuation through kana to the common ideographs, the
    // second holds the full-width and half-width forms. One such character anywhere marks the
    // text, so a stray "。" after English words is found too.
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    // Two letters make a word, so single letters such as a unit or an access key pass in the
    // Japanese window.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    // Compared as whole words and with their case: "PNG" passes, "Png" would be reported.
    static const QStringList kept = {"BMP", "PNG",  "JPEG",    "EXIF",    "XMP",  "IPTC", "GPS",
                                     "RAW", "sRGB", "Kelvane", "OK",      "ON",   "OFF",  "Ver",
                                     "Qt",  "HTML", "Esc",     "version", "WebP", "AVIF", "XL"};
    QStringList foreign;
    for (const QString& text : texts) {
        if (!japanese) {
            if (text.contains(cjk))
                foreign << text;
            continue;
        }
        // The first word not kept condemns the text and ends its loop, so a text is listed once
        // however many such words it has. With "PNG files", "PNG" passes and "files" puts the
        // whole text on the list.
        for (auto match = word.globalMatch(text); match.hasNext();) {
            const QString found = match.next().captured();
            // A text holding the running Qt's version number passes whole, whatever other words it
            // has.
            if (!kept.contains(found) && !text.contains(QString::fromLatin1(qVersion()))) {
                foreign << text;
                break;
            }
        }
    }
    return foreign;
}

// The controls whose text does not fit: a label's line, a switch's box,
// gap and text, a button's text within its frame, a frame's title.
QStringList clipped_texts(const QWidget* root)
{
    QStringList clipped;
    // isVisibleTo asks whether the control would show if its window did, so this works for windows
    // not on screen, while controls hidden on purpose or on a tab not selected are left out. An
    // entry reads "text (needed > width)", so a failure tells how many pixels are lacking.
    auto check = [&](const QWidget* control, const QString& text, int needed) {
        if (control->isVisibleTo(root->window()) && needed > control->width())
            clipped << QString("%1 (%2 > %3)").arg(text).arg(needed).arg(control->width());
    };
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            check(label, label->text(), label->fontMetrics().horizontalAdvance(label->text()));
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        // Buttons without text have nothing to clip, and those inside a number box belong to the
        // box. The parent is not null here, because a button found below root has one.
        if (button->text().isEmpty() || button->parentWidget()->inherits("QAbstractSpinBox"))
            continue;
        // The "&" marks the access key and is not drawn, so it must not add to the width.
        const QString text = QString(button->text()).remove('&');
        const int advance = button->fontMetrics().horizontalAdvance(text);
        const QStyle* style = button->style();
        // The three classes are siblings, so the order of these tests does not matter. Buttons of
        // another class match none of them and are not measured.
        if (qobject_cast<const QCheckBox*>(button))
            check(button, text,
                  style->pixelMetric(QStyle::PM_IndicatorWidth) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) +
                      advance);
        else if (qobject_cast<const QRadioButton*>(button))
            check(button, text,
                  style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                      style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) + advance);
        else if (qobject_cast<const QPushButton*>(button))
            check(button, text, advance + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2);
    }
    // The title has to leave 16 pixels of the frame's width free. One of 90 pixels needs a frame
    // at least 106 wide.
    for (const QGroupBox* group : root->findChildren<QGroupBox*>())
        check(group, group->title(), group->fontMetrics().horizontalAdvance(group->title()) + 16);
    // A list's column titles within their columns.
    for (const QHeaderView* header : root->findChildren<QHeaderView*>()) {
        if (header->orientation() != Qt::Horizontal || header->model() == nullptr ||
            !header->isVisibleTo(root->window()))
            continue;
        // The margin counts at both sides. With a margin of 4, a title 50 pixels wide needs 58,
        // and a column of 57 is reported.
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin);
        for (int column = 0; column < header->count(); ++column) {
            const QString title = header->model()->headerData(column, Qt::Horizontal).toString();
            const int needed = header->fontMetrics().horizontalAdvance(title) + 2 * margin;
            if (needed > header->sectionSize(column))
                clipped << QString("%1 (%2 > %3)").arg(title).arg(needed).arg(header->sectionSize(column));
        }
    }
    return clipped;
}

}  // namespace

// Qt Test runs the private slots one after another as separate tests. They share no members: each
// test builds its own windows, and what they have in common is the style, catalog and Qt texts
// that main sets for the whole process.
class LanguageTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_window_and_its_dialogs_speak_one_language()
    {
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        // Taken before the version window opens. That window's texts come from the loop below,
        // which uses it as root and so gets its title as well.
        QStringList texts = shown_texts(&window);
        fixture.click(ids::version);
        for (QWidget* version : window.findChildren<QWidget*>(version_window_name))
            texts << shown_texts(version);
        std::string comment;
        // The dialog is not shown: shown_texts ignores visibility, so building it is enough.
        CommentDialog dialog(&window, comment);
        texts << shown_texts(&dialog);
        // Guards the check after it, since an empty or nearly empty list would hold no foreign
        // text either and the test would pass without having looked at anything.
        QVERIFY(texts.size() > 100);
        const QStringList foreign = foreign_texts(texts);
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(" | ")));
        // The search for foreign texts says what must not appear. This sample says what must, so a
        // window showing nothing but kept names or numbers would still fail.
        QCOMPARE(window.tabs()->tab_bar()->tabText(0), japanese ? QString("入力設定") : QString("Input"));
    }

    // The run's messages, title and summary too.
    void a_run_speaks_the_window_s_language()
    {
        TempDir files;
        write_bmp_files(files.file("in"), "f", 2);
        std::filesystem::create_directories(files.file("out"));
        // The settings give a start-up folder for the input and none for the output, which is what
        // makes the first run below be refused.
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\n");
        MainWindow& window = fixture.open();
        QString title;
        // The running title has to be caught from inside the run. Each call of the hook overwrites
        // the last, so the title left for the check is the one seen at the final call.
        window.set_pump_hook([&](int) { title = window.windowTitle(); });
        // This run ends in one message and the second run in another, so the refusal is
        // messages[0] and the summary messages[1].
        fixture.click(ids::convert);  // no output folder
        window.open_input_folder(files.file("in"));
        window.output_page()->folder_combo()->setEditText(QString::fromStdString(files.file("out")));
        fixture.click(ids::convert);
        // A failed QCOMPARE leaves the test function, so the two entries are read only when they
        // exist.
        QCOMPARE(fixture.messages.size(), std::size_t{2});
        const auto& refused = fixture.messages[0];
        const auto& summary = fixture.messages[1];
        if (japanese) {
            QCOMPARE(refused.text, std::string("出力先フォルダが設定されていません。"));
            QCOMPARE(title, QString("処理中... (ESCキーで中止)"));
            QCOMPARE(summary.text, std::string("入力ファイル数  2\r\n\r\n出力ファイル数  2    "));
            QCOMPARE(summary.caption, std::string("変換終了"));
        } else {
            QCOMPARE(refused.text, std::string("No output folder is set."));
            QCOMPARE(title, QString("Converting... (Esc stops)"));
            QCOMPARE(summary.text, std::string("Input files  2\r\n\r\nOutput files  2    "));
            QCOMPARE(summary.caption, std::string("Conversion finished"));
        }
    }

    // At the scale the test runs at: 1, and 2 (QT_SCALE_FACTOR=2).
    void no_text_is_clipped()
    {
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        QStringList clipped;
        for (int tab = 0; tab < 5; ++tab) {
            // The page has to be the current one, since controls on the other pages do not count
            // as visible. Handling the pending events first lets the layout settle, so the widths
            // measured are the final ones.
            window.tabs()->tab_bar()->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            clipped << clipped_texts(window.tabs()->page(tab));
        }
        // Covers what lies outside the pages. The last tab is still selected, so its page is
        // measured a second time, and removeDuplicates below drops the repeats.
        clipped << clipped_texts(&window);
        fixture.click(ids::version);
        for (QWidget* version : window.findChildren<QWidget*>(version_window_name))
            clipped << clipped_texts(version);
        std::string comment;
        CommentDialog dialog(&window, comment);
        // Unlike the check of the texts, this one needs the dialog shown: its layout gives the
        // controls their sizes at that point.
        dialog.show();
        clipped << clipped_texts(&dialog);
        clipped.removeDuplicates();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(" | ")));
    }

    // Checks in two steps: first the table of Qt's texts, translated one at a time, then three of
    // Qt's dialogs as they really show, which would reveal a text the table lacks.
    void qt_s_own_dialogs_and_buttons_speak_the_window_s_language()
    {
        for (const t_qt_text& text : shown_qt_texts) {
            // translate hands back the source text when no translation is found, so an equal
            // result means the English text is what shows.
            const QString shown = QCoreApplication::translate(text.context, text.source);
            // Only "OK" is the same in Japanese.
            const bool same = shown == QString::fromUtf8(text.source);
            // The English build expects equality for the whole table. The Japanese build expects
            // it for "OK" alone, and any other text that comes back unchanged fails, with that
            // text as the message.
            QVERIFY2(same == (!japanese || QByteArray(text.source) == "OK"), text.source);
        }
        QColorDialog colours;
        // A native dialog is not built from Qt widgets, so there would be no labels or buttons to
        // search. The folder dialog below has the same option set.
        colours.setOption(QColorDialog::DontUseNativeDialog);
        colours.show();
        QFileDialog folders(nullptr, "x");
        folders.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        folders.setFileMode(QFileDialog::Directory);
        folders.show();
        QMessageBox box;
        fill_message_box(box, "x", "Error", message_icon::warning, "y");
        box.show();
        QCoreApplication::processEvents();
        QStringList texts = shown_texts(&colours) + shown_texts(&folders) + shown_texts(&box);
        texts.removeAll("x");
        texts.removeAll("y");
        const QStringList foreign = foreign_texts(texts);
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(" | ")));
        // The core's caption "Error" in the window's language.
        QCOMPARE(box.windowTitle(), japanese ? QString("エラー") : QString("Error"));
    }

    // Every text on a tab (its labels, frames, switches and buttons) is in
    // that tab's help page of the window's language.
    void help_opens_the_pages_of_the_language_and_they_explain_every_text()
    {
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        window.set_help_folder(KELVANE_HELP_DIR);
        std::vector<QUrl> opened;
        // The opener records the address and reports success, so no browser starts and the test
        // can compare what was asked for.
        window.set_url_opener([&](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // The Japanese pages lie in the help folder itself, the English ones in its "en" folder.
        const std::string folder = std::string(KELVANE_HELP_DIR) + (japanese ? "" : "/en");
        // In the order of the tabs: the same index picks the tab and its page.
        const char* const pages[] = {"input.html", "output.html", "file-name.html", "plugin.html", "options.html"};
        QStringList missing;
        for (int tab = 0; tab < 5; ++tab) {
            window.tabs()->tab_bar()->setCurrentIndex(tab);
            fixture.click(ids::help);
            const std::string path = folder + "/" + pages[tab];
            QCOMPARE(opened.back(), QUrl::fromLocalFile(QString::fromStdString(path)));
            // A page that is missing reads as empty, so the language check below fails first and
            // names the path.
            const std::string help = file_text(path);
            QVERIFY2(help.find(japanese ? "<html lang=\"ja\">" : "<html lang=\"en\">") != std::string::npos,
                     path.c_str());
            QWidget* page = window.tabs()->page(tab);
            QStringList texts;
            for (QLabel* label : page->findChildren<QLabel*>())
                texts << label->text();
            for (QGroupBox* group : page->findChildren<QGroupBox*>())
                texts << group->title();
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
                texts << button->text();
            for (const QString& text : texts) {
                // Drops one closing "..." or ":" so that the help can name the control plainly:
                // "Browse..." is looked up as "Browse" and "Size:" as "Size". Trimming comes
                // first, as a trailing blank would keep the pattern from matching at the end.
                const QString plain = text.trimmed().remove(QRegularExpression("(\\.\\.\\.|:)$"));
                // The page is searched as raw HTML, so the text is escaped the same way: "A & B"
                // has to stand there as "A &amp; B". A name split by a tag or a line break in the
                // page is not found.
                if (!plain.isEmpty() && help.find(plain.toHtmlEscaped().toStdString()) == std::string::npos)
                    missing << QString::fromLatin1(pages[tab]) + ": " + plain;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
        QVERIFY(!file_text(folder + "/index.html").empty());
        // The style sheet is looked for in the help folder itself in both builds.
        QVERIFY(!file_text(std::string(KELVANE_HELP_DIR) + "/style.css").empty());
    }
};

}  // namespace kelvane

int main(int argc, char** argv)
{
    // Set before the application object is built, because Qt picks its platform plug-in there.
    // With "offscreen" the test needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kelvane::apply_gui_style(application);
    // The catalog and Qt's texts are set before qExec, so the windows the tests build find the
    // language already chosen.
    kelvane::platform::open_message_catalog(kelvane::japanese ? kelvane::platform::catalog_language::japanese
                                                              : kelvane::platform::catalog_language::english);
    kelvane::install_qt_texts(application);
    kelvane::LanguageTests tests;
    // The result is not zero when a test fails, and it becomes the exit code of the program.
    return QTest::qExec(&tests, argc, argv);
}

#include "language_tests.moc"
