// The group "画像の補正" on the options page: each check box shows its key
// (defaults when the file lacks them), writes it as it changes and the
// settings file keeps it; the colour button follows AlphaBG and its chooser
// sets AlphaColor; and a run with the controls as set turns an oriented
// JPEG upright.
#include "platform/profile.h"
#include "records/settings_keys.h"
#include "tests/formats/jpeg_fixture.h"
#include "tests/ui/page_probe.h"
#include "tests/ui/ui_test_main.h"
#include "ui/control_ids.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

namespace kelvane {

using namespace page_probe;

class CorrectionTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_check_boxes_show_and_keep_their_keys()
    {
        struct t_box {
            int id;
            const char* key;
            const char* text;
            bool by_default;
        };
        // by_default is the state expected when the settings file has no such key.
        const t_box boxes[] = {
            {ids::exif_turn, "ExifTurn", "EXIFの向きに合わせて回転する", true},
            {ids::to_srgb, "ToSRGB", "カラープロファイルをsRGBに変換する", true},
            {ids::keep_exif, "KeepExif", "EXIF・XMP・IPTC情報を残す", false},
            {ids::drop_gps, "DropGPS", "位置情報(GPS)を取り除く", false},
            {ids::alpha_background, "AlphaBG", "透明部分を背景色で塗りつぶす", false},
            {ids::raw_preview, "RawPreview", "RAWは埋め込みプレビューを使う", false},
            {ids::all_frames, "Frames", "全ページ・全フレームを出力する", false},
        };
        // The second text stores the opposite of every default, so one set of checks serves both
        // passes. ExifTurn is on by default: the first pass shows it checked and clicks it to 0,
        // the second reads 0, shows it cleared and clicks it to 1.
        for (const std::string stored :
             {"", "[SImg]\nExifTurn=0\nToSRGB=0\nKeepExif=1\nDropGPS=1\nAlphaBG=1\nRawPreview=1\nFrames=1\n"}) {
            WindowFixture fixture(stored);
            MainWindow& window = fixture.open();
            // isVisible() is true only for controls on the page in front, so the tab has to be
            // shown before the loop.
            show_tab(fixture, options_tab);
            for (const t_box& b : boxes) {
                auto* box = fixture.control<QCheckBox>(b.id);
                QCOMPARE(box->text(), QString(b.text));
                QVERIFY(box->isVisible() && box->isEnabled());
                QCOMPARE(box->isChecked(), stored.empty() ? b.by_default : !b.by_default);
                // Clicked inside the loop, so each later box is checked for being enabled after
                // the boxes before it have changed.
                fixture.click(b.id);
            }
            // Below every other control of the page.
            QGroupBox* group = nullptr;
            // The group is found by its title; the check after the loop stops the test before a
            // null group is used.
            for (QGroupBox* g : page(fixture, options_tab)->findChildren<QGroupBox*>())
                if (g->title() == "画像の補正")
                    group = g;
            QVERIFY(group);
            // findChildren also returns nested widgets, whose geometry is relative to another
            // parent. Only direct children of the page share the group's coordinates, and those
            // lying inside the group's rectangle are left out.
            for (QWidget* other : page(fixture, options_tab)->findChildren<QWidget*>())
                if (other->parentWidget() == page(fixture, options_tab) && other != group &&
                    !group->geometry().contains(other->geometry()))
                    QVERIFY2(other->geometry().bottom() < group->geometry().top(), qPrintable(other->objectName()));
            // Read while the window is still open: a click must reach the settings at once and not
            // only on closing.
            QCOMPARE(fixture.program.settings.exif_turn, stored.empty() ? 0 : 1);
            QCOMPARE(fixture.program.settings.alpha_background, stored.empty() ? 1 : 0);
            window.close();
            auto profile = platform::Profile::load(fixture.settings_path);
            // A key that is missing from the file reads as -1, which matches neither state, so a
            // box that was never written fails here.
            for (const t_box& b : boxes)
                QCOMPARE(profile.get_int("SImg", b.key, -1), stored.empty() ? !b.by_default : b.by_default);
        }
    }

    // PNG output keeps transparency only where it is not composited.
    void the_png_alpha_box_sets_p_alpha_while_alpha_bg_is_off()
    {
        WindowFixture fixture;
        MainWindow& window = fixture.open();
        show_tab(fixture, options_tab);
        auto* box = fixture.control<QCheckBox>(ids::png_alpha);
        QCOMPARE(box->text(), QString("PNGで透明部分を残す"));
        QVERIFY(box->isEnabled() && !box->isChecked());
        fixture.click(ids::png_alpha);
        QCOMPARE(fixture.program.settings.png_alpha, std::uint8_t{1});
        // Filling the background leaves no transparency to keep, so the PNG box is disabled while
        // this one is checked.
        fixture.click(ids::alpha_background);
        QVERIFY(!box->isEnabled());
        fixture.click(ids::alpha_background);
        QVERIFY(box->isEnabled());
        window.close();
        // Still 1 after AlphaBG went on and off again: disabling the box must not clear its value.
        QCOMPARE(platform::Profile::load(fixture.settings_path).get_int("SImg", "PAlpha", -1), 1);
    }

    void the_colour_button_follows_alpha_bg_and_sets_alpha_color()
    {
        // The value is six hexadecimal digits, red first: 102030 is red 0x10, green 0x20 and blue
        // 0x30.
        WindowFixture fixture("[SImg]\nAlphaColor=102030\n");
        MainWindow& window = fixture.open();
        show_tab(fixture, options_tab);
        auto* button = fixture.control<QPushButton>(ids::alpha_colour);
        QCOMPARE(fixture.program.settings.alpha_colour, 0x102030u);
        QVERIFY(!button->isEnabled());
        // AlphaBG is missing from the file and so off; it has to be turned on before the button
        // can take the clicks below.
        fixture.click(ids::alpha_background);
        QVERIFY(button->isEnabled());

        QColor offered;
        // Stands in for the colour dialog, which would otherwise wait for a user. An empty result
        // means cancelled, and the colour passed in shows where the dialog would start.
        window.set_colour_chooser([&](QWidget*, QColor current) -> std::optional<QColor> {
            offered = current;
            return std::nullopt;
        });
        fixture.click(ids::alpha_colour);  // cancelled: nothing changes
        QCOMPARE(offered, QColor(0x10, 0x20, 0x30));
        QCOMPARE(fixture.program.settings.alpha_colour, 0x102030u);
        window.set_colour_chooser([](QWidget*, QColor) -> std::optional<QColor> { return QColor(0xAB, 0xCD, 0xEF); });
        fixture.click(ids::alpha_colour);
        QCOMPARE(fixture.program.settings.alpha_colour, 0xABCDEFu);
        QCOMPARE(fixture.control<QLabel>(ids::alpha_colour_swatch)->palette().color(QPalette::Window),
                 QColor(0xAB, 0xCD, 0xEF));
        window.close();
        // Written back in the form it was read in: capital hexadecimal digits without a prefix.
        QCOMPARE(platform::Profile::load(fixture.settings_path).get_string("SImg", "AlphaColor", "", 16),
                 std::string("ABCDEF"));
    }

    // An EXIF Orientation 6 photo 32 wide and 16 tall comes out 16 × 32 by
    // default, and as stored with the box cleared.
    void a_run_turns_the_photo_by_the_check_box()
    {
        for (bool turn : {true, false}) {
            TempDir files;
            std::filesystem::create_directories(files.file("in"));
            std::filesystem::create_directories(files.file("out"));
            t_encode_options options;
            t_bytes exif = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                            0x12, 0x01, 3,   0,   1, 0, 0,   0,   6,  0, 0, 0, 0, 0, 0, 0};
            // APP1, one above APP0, is the JPEG marker that carries Exif data.
            options.markers = {{JPEG_APP0 + 1, exif}};
            files.write("in/photo.jpg", encode_jpeg(photo_picture(32, 16), options));
            WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") +
                                  "\nOPSet=2\nOSPath=" + files.file("out") + "\n[Awin]\nEndMes=1\n");
            fixture.open();
            show_tab(fixture, options_tab);
            // The box starts checked, so one click clears it for the second pass.
            if (!turn)
                fixture.click(ids::exif_turn);
            fixture.click(ids::convert);
            // Read straight after the click, which works only because the click returns when the
            // run is over.
            const t_bytes bmp = read_file_bytes(files.file("out/photo.bmp"));
            // A BMP header holds the width at byte 18 and the height at byte 22, four bytes each
            // with the lowest first. Both sizes are below 256, so the lowest byte is enough:
            // turned, 32 × 16 gives 16 and then 32.
            QVERIFY(bmp.size() > 26);
            QCOMPARE(int{bmp[18]}, turn ? 16 : 32);
            QCOMPARE(int{bmp[22]}, turn ? 32 : 16);
        }
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::CorrectionTests)
#include "correction_tests.moc"
