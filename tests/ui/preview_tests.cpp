// The preview of the input page: a selected row's file drawn shrunk to fit
// and centred, its size under it, failures, the clear at every listing, the
// double-click that opens the last file shown, and no loads during a run.
#include "tests/support/bmp_fixture.h"
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/control_ids.h"
#include "ui/input_page.h"
#include "ui/preview.h"
#include "ui/preview_widget.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>

#include <algorithm>
#include <array>
#include <filesystem>

namespace kelvane {

namespace {

// Colours of the top-left, top-right, bottom-left and bottom-right quarters.
using t_quarters = std::array<QRgb, 4>;
// The index is the number quarter_of returns. The four colours differ in every channel, so a
// flipped, mirrored or channel-swapped drawing fails a pixel check.
constexpr t_quarters quarters = {qRgb(200, 30, 40), qRgb(20, 180, 60), qRgb(10, 40, 220), qRgb(250, 230, 10)};

// Adds 2 for the lower half and 1 for the right half, matching the order of quarters. In an 8 x 8
// image, (5, 1) gives 0 + 1 = 1, top-right. With an odd side, the middle row or column counts as
// lower or right.
int quarter_of(int x, int y, int width, int height) { return (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0); }

// A BMP of the four quarters: 24 bits, or indexed with the colours in its
// palette (1 bit: only the left and right colours).
std::vector<std::uint8_t> quarter_bmp(int width, int height, int bits, std::uint32_t colours_used = 0)
{
    // colours_used goes into the fixture apart from the palette filled below, so a caller can
    // declare fewer colours than the palette holds.
    t_bmp_fixture f{
        .width = width, .height = height, .bits = static_cast<std::uint16_t>(bits), .colours_used = colours_used};
    // 24 bits need no palette. 8 bits give min(4, 256) = 4 entries and 1 bit gives min(4, 2) = 2,
    // so the index written for a pixel has an entry.
    const int colours = bits == 24 ? 0 : std::min(4, 1 << bits);
    // BMP palette entries are blue, green, red and a reserved zero byte, the reverse of qRgb's
    // argument order.
    for (int i = 0; i < colours; ++i)
        f.palette.insert(f.palette.end(),
                         {static_cast<std::uint8_t>(qBlue(quarters[i])), static_cast<std::uint8_t>(qGreen(quarters[i])),
                          static_cast<std::uint8_t>(qRed(quarters[i])), 0});
    // BMP rows are padded to a multiple of four bytes: 120 pixels at 1 bit fill 15 bytes and
    // occupy 16.
    const std::size_t stride = row_stride(width, bits);
    // The zero fill is needed by the 1-bit branch, which ORs single bits into the bytes, and it
    // also leaves the row padding zero.
    f.pixels.assign(stride * static_cast<std::size_t>(height), 0);
    // y counts from the top of the picture, so that quarter_of can use it directly; only the
    // storage address is turned over.
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        std::uint8_t* row = f.pixels.data() + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const int quarter = quarter_of(x, y, width, height);
            if (bits == 24) {
                row[3 * x] = static_cast<std::uint8_t>(qBlue(quarters[quarter]));
                row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(quarters[quarter]));
                row[3 * x + 2] = static_cast<std::uint8_t>(qRed(quarters[quarter]));
            } else if (bits == 8) {
                // The quarter number is itself the palette index, because the palette was filled
                // in the same order.
                row[x] = static_cast<std::uint8_t>(quarter);
            } else {
                // The leftmost pixel is the highest bit of its byte: x = 9 lands in byte 1,
                // shifted by 7 - 1 = 6. The remainder by 2 keeps left or right and drops top or
                // bottom.
                row[x / 8] |= static_cast<std::uint8_t>((quarter % 2) << (7 - x % 8));
            }
        }
    }
    return build_bmp(f);
}

// Mirrors the 1-bit packing in quarter_bmp: quarters 2 and 3 come out in the colours of 0 and 1,
// since a two-colour palette holds just the upper pair.
QRgb expected_colour(int quarter, int bits) { return quarters[bits == 1 ? quarter % 2 : quarter]; }

// Input files in a folder that is the start-up input folder.
struct PreviewFixture {
    // Reads files.path() while building the settings text, which works because files is declared,
    // and so constructed, before fixture.
    PreviewFixture() : fixture("[Awin]\nIPSet=2\nISPath=" + files.path() + "\n") {}

    MainWindow& open()
    {
        MainWindow& window = fixture.open();
        // Records the URL instead of starting a desktop program, and answers with open_succeeds so
        // that a test can play a failed open. It captures this, so the fixture must stay where it
        // is while the window can call the opener.
        window.set_url_opener([this](const QUrl& url) {
            opened.push_back(url);
            return open_succeeds;
        });
        return window;
    }
    QTableView* list() const { return fixture.control<QTableView>(ids::file_list); }
    PreviewWidget* preview() const { return fixture.control<PreviewWidget>(ids::preview); }
    QString size_text() const { return fixture.control<QLineEdit>(ids::image_size)->text(); }

    // A user's click on the row of the named file (in its size column, away
    // from the check box).
    void select(const std::string& name)
    {
        // The position in this list is used as the model row, so the names must be in the order
        // the table shows.
        const std::vector<std::string> names = fixture.listed();
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end())
            throw std::runtime_error("not listed: " + name);
        const QModelIndex cell = list()->model()->index(static_cast<int>(found - names.begin()), 1);
        // visualRect gives viewport coordinates, so the click is sent to the viewport and not to
        // the table itself.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(cell).center());
    }
    // Copying from (1, 1) leaves out the outermost pixel line, so that pixel (0, 0) of the result
    // is the origin preview_destination counts from.
    QImage client() const { return preview()->grab().toImage().copy(1, 1, 200, 200); }
    // Taken from the widget's own palette, so the comparisons hold under any style or colour
    // scheme.
    QRgb button_face() const { return preview()->palette().color(QPalette::Button).rgb(); }

    // Must stay the first member: the two after it use the folder while they are constructed, and
    // it is destroyed after them.
    TempDir files;
    // The comma expression writes the files as a side effect of initialising this member, which
    // happens before the window fixture below is built. broken.bmp is three bytes long, too short
    // for a BMP file header, and fake.png holds valid BMP data under a PNG name.
    bool made = (files.write("wide.bmp", quarter_bmp(400, 100, 24)), files.write("tall.bmp", quarter_bmp(100, 400, 8)),
                 files.write("small.bmp", quarter_bmp(120, 80, 1)), files.write("broken.bmp", std::string("BM\x10")),
                 files.write("fake.png", quarter_bmp(8, 8, 24)), true);
    // Kept below files and made, so that the folder is already filled when the window lists it.
    WindowFixture fixture;
    std::vector<QUrl> opened;
    // Read at the time of the double-click, so a test can change it after open().
    bool open_succeeds = true;
};

}  // namespace

// Qt Test runs the private slots one after another. A slot that needs a window builds its own
// PreviewFixture, so no files, settings or counts carry over.
class PreviewTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_longer_side_shrinks_to_fit_and_the_image_is_centred()
    {
        // The shorter side is scaled with truncation, and smaller images are not enlarged. 400 x
        // 100 becomes 200 x 50 with top (200 - 50) / 2 = 75. 201 x 3 gives 3 * 200 / 201 = 2 rows
        // at top 99. 3 x 1000 gives 600 / 1000 = 0 columns, so an empty width is an expected
        // result.
        const struct {
            int width, height;
            QRect destination;
        } cases[] = {
            {400, 100, {0, 75, 200, 50}}, {100, 400, {75, 0, 50, 200}}, {120, 80, {40, 60, 120, 80}},
            {300, 300, {0, 0, 200, 200}}, {80, 120, {60, 40, 80, 120}}, {200, 200, {0, 0, 200, 200}},
            {201, 3, {0, 99, 200, 2}},    {3, 1000, {100, 0, 0, 200}},
        };
        for (const auto& c : cases)
            QCOMPARE(preview_destination(200, 200, c.width, c.height), c.destination);
    }

    void a_selected_file_is_drawn_shrunk_and_centred_on_button_face()
    {
        PreviewFixture run;
        MainWindow& window = run.open();
        // The destinations below and the crop in client() are worked out for a 200 x 200 area, so
        // this is checked first.
        QCOMPARE(run.preview()->client_width(), 200);
        QCOMPARE(run.preview()->client_height(), 200);
        const struct {
            const char* name;
            int bits;
            QRect destination;
            const char* size;
        } cases[] = {
            {"wide.bmp", 24, {0, 75, 200, 50}, "400 x 100"},
            {"tall.bmp", 8, {75, 0, 50, 200}, "100 x 400"},
            {"small.bmp", 1, {40, 60, 120, 80}, "120 x 80"},
        };
        for (const auto& c : cases) {
            run.select(c.name);
            // The text gives the size stored in the file, not the shrunk size on screen.
            QCOMPARE(run.size_text(), QString(c.size));
            const QImage client = run.client();
            const QRect d = c.destination;
            // Each quarter at its place, up to the destination's corners.
            for (int quarter = 0; quarter < 4; ++quarter) {
                // Samples the middle of the quarter, away from the edges where scaling could blend
                // colours. For wide.bmp, quarter 3 is read at x = 150 and y = 75 + 3 * 50 / 4 =
                // 112.
                const int x = d.x() + (quarter % 2 == 0 ? d.width() / 4 : 3 * d.width() / 4);
                const int y = d.y() + (quarter < 2 ? d.height() / 4 : 3 * d.height() / 4);
                QCOMPARE(client.pixel(x, y), expected_colour(quarter, c.bits));
            }
            QCOMPARE(client.pixel(d.topLeft()), expected_colour(0, c.bits));
            // QRect::bottomRight is the last pixel inside: (199, 124) for a rectangle at (0, 75)
            // of 200 x 50.
            QCOMPARE(client.pixel(d.bottomRight()), expected_colour(3, c.bits));
            // Everything outside it is button face.
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    if (!d.contains(x, y) && client.pixel(x, y) != run.button_face())
                        QFAIL(qPrintable(QString("%1: pixel %2, %3 is not button face").arg(c.name).arg(x).arg(y)));
        }
        // The last one shown is kept by its size alone; the block is gone.
        QCOMPARE(window.preview()->shown_size(), QSize(120, 80));
        QVERIFY(run.fixture.program.image.header == nullptr);
        QCOMPARE(run.fixture.program.run.failure_count, 0);
        QCOMPARE(window.preview()->path(), run.files.file("small.bmp"));
    }

    void an_indexed_file_shows_only_the_colours_its_header_counts()
    {
        PreviewFixture run;
        // The palette still receives four entries while the header counts two, and the pixels use
        // indices 0 to 3. The file is written before the window opens.
        run.files.write("two.bmp", quarter_bmp(20, 20, 8, 2));
        run.open();
        run.fixture.click(ids::filter_bmp);
        run.select("two.bmp");
        QCOMPARE(run.size_text(), QString("20 x 20"));
        // 20 x 20 is drawn unscaled at (90, 90); indices 2 and 3 lie past
        // the two colours of biClrUsed and show black.
        const QImage client = run.client();
        // The image covers 90 to 109 both ways and its quarters meet at 100, so 95 and 105 fall
        // well inside them.
        QCOMPARE(client.pixel(95, 95), quarters[0]);
        QCOMPARE(client.pixel(105, 95), quarters[1]);
        QCOMPARE(client.pixel(95, 105), qRgb(0, 0, 0));
        QCOMPARE(client.pixel(105, 105), qRgb(0, 0, 0));
    }

    void a_file_that_does_not_load_empties_the_preview_and_counts_a_failure()
    {
        PreviewFixture run;
        MainWindow& window = run.open();
        // The failure count is a running total for the fixture, so callers pass the sum so far. A
        // failed load shows "0 x 0", unlike a new listing, which leaves the size text empty.
        auto check_empty = [&](int failures) {
            QCOMPARE(run.fixture.program.run.failure_count, failures);
            QCOMPARE(run.size_text(), QString("0 x 0"));
            QVERIFY(!run.preview()->shows_image());
            QCOMPARE(run.client().pixel(100, 100), run.button_face());
            QCOMPARE(window.preview()->shown_size(), QSize(0, 0));
        };
        // A good load comes first, so that there is a picture to empty and a path that must
        // survive the failures.
        run.select("wide.bmp");
        run.select("broken.bmp");
        check_empty(1);
        // A BMP under the name fake.png: the PNG filter refuses it.
        run.fixture.click(ids::filter_png);
        QCOMPARE(run.fixture.listed(), std::vector<std::string>{"fake.png"});
        run.select("fake.png");
        check_empty(2);
        // The path of the last file shown stays: a double-click opens it.
        QCOMPARE(window.preview()->path(), run.files.file("wide.bmp"));
        QTest::mouseDClick(run.preview(), Qt::LeftButton, {}, {100, 100});
        QCOMPARE(run.opened,
                 std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(run.files.file("wide.bmp")))});
    }

    void each_selection_loads_once_by_mouse_or_keyboard_and_ticks_load_nothing()
    {
        PreviewFixture run;
        run.open();
        // The copy appears after the window has listed the folder, so the two filter clicks below
        // are needed to list it again.
        std::filesystem::copy_file(run.files.file("broken.bmp"), run.files.file("broken2.bmp"));
        run.fixture.click(ids::filter_png);
        run.fixture.click(ids::filter_all);
        // broken.bmp and broken2.bmp follow each other; every load of either fails once.
        const std::vector<std::string> names = run.fixture.listed();
        // The position is looked up, not assumed, because the other fixture files are listed too.
        const int first = static_cast<int>(std::find(names.begin(), names.end(), "broken.bmp") - names.begin());
        QCOMPARE(names.at(first + 1), std::string("broken2.bmp"));
        run.select("broken.bmp");
        // broken.bmp fails at every load, which turns failure_count into a count of loads.
        QCOMPARE(run.fixture.program.run.failure_count, 1);
        QTest::keyClick(run.list(), Qt::Key_Down);
        QCOMPARE(run.list()->currentIndex().row(), first + 1);
        QCOMPARE(run.fixture.program.run.failure_count, 2);
        // The selected row again, its tick off and on, "OFF" and "ON".
        run.select("broken2.bmp");
        // The check mark sits in column 0 while select() clicks column 1, so the tick is changed
        // through the model for the same row.
        const QModelIndex row = run.list()->currentIndex().siblingAtColumn(0);
        run.list()->model()->setData(row, Qt::Unchecked, Qt::CheckStateRole);
        run.list()->model()->setData(row, Qt::Checked, Qt::CheckStateRole);
        run.fixture.click(ids::untick_all);
        run.fixture.click(ids::tick_all);
        // Still 2: clicking the row that is already selected and changing ticks are not new
        // selections.
        QCOMPARE(run.fixture.program.run.failure_count, 2);
    }

    void listing_again_empties_the_preview_but_a_double_click_still_opens_the_last_file()
    {
        PreviewFixture run;
        run.open();
        run.select("wide.bmp");
        QVERIFY(run.preview()->shows_image());
        // Any filter click lists the folder again. wide.bmp passes this filter, so the preview
        // empties although its file is still listed.
        run.fixture.click(ids::filter_bmp);
        QVERIFY(!run.preview()->shows_image());
        QCOMPARE(run.size_text(), QString());
        QCOMPARE(run.client().pixel(100, 100), run.button_face());

        QTest::mouseDClick(run.preview(), Qt::LeftButton, {}, {100, 100});
        QCOMPARE(run.opened,
                 std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(run.files.file("wide.bmp")))});
        QVERIFY(run.fixture.messages.empty());

        // When the desktop cannot open it, the user hears so.
        run.open_succeeds = false;
        QTest::mouseDClick(run.preview(), Qt::LeftButton, {}, {10, 10});
        // The earlier, successful open added no message, so this single one comes from the refused
        // open.
        QCOMPARE(run.fixture.messages.size(), std::size_t{1});
        QCOMPARE(run.fixture.messages[0].text, std::string("ファイル実行に失敗しました。"));
        QCOMPARE(run.fixture.messages[0].caption, std::string("Error"));
        QVERIFY(run.fixture.messages[0].icon == message_icon::error);
    }

    void a_double_click_before_any_file_was_shown_opens_nothing()
    {
        PreviewFixture run;
        run.open();
        QTest::mouseDClick(run.preview(), Qt::LeftButton, {}, {100, 100});
        QVERIFY(run.opened.empty());
        QVERIFY(run.fixture.messages.empty());
    }

    void rows_clicked_during_a_run_are_not_previewed()
    {
        PreviewFixture run;
        MainWindow& window = run.open();
        // The run needs an output folder that exists; push_history makes it the current one.
        std::filesystem::create_directories(run.files.file("out"));
        window.push_history(folder_box::output, run.files.file("out"));
        window.set_pump_hook([&](int pump) {
            // Input is queued at the first pump alone, so later pumps do not repeat it.
            if (pump != 0)
                return;
            QWidget* viewport = run.list()->viewport();
            const QPointF at = QRectF(run.list()->visualRect(run.list()->model()->index(0, 1))).center();
            // The events are posted, not sent, so they are handled by the run's own event
            // processing. Qt takes ownership of posted events and deletes them, hence the plain
            // new. The release reports no button still held, as a real one does.
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(
                    viewport,
                    new QMouseEvent(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
            // A key press as well, because the selection can also move by keyboard.
            QCoreApplication::postEvent(run.list(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        });
        run.fixture.click(ids::convert);
        QCOMPARE(run.fixture.messages.size(), std::size_t{1});  // the summary: the click stopped the run
        // Neither the click nor the key may select a row, so no preview load can be triggered from
        // the list.
        QVERIFY(!run.list()->selectionModel()->hasSelection());
        QVERIFY(!run.preview()->shows_image());
        QCOMPARE(run.size_text(), QString());
        QCOMPARE(window.preview()->shown_size().width(), 0);
    }
};

}  // namespace kelvane

// Supplies the program's entry point for this class. The moc output is included after it because
// the Q_OBJECT class is defined in a .cpp file.
KELVANE_UI_TEST_MAIN(kelvane::PreviewTests)
#include "preview_tests.moc"
