// The transform rule (lossless rotation only for JPEG input) and the format
// rule (what each output format enables), the size rule and the comment switch as a user
// meets them on the output page.
#include "platform/profile.h"
#include "records/settings.h"
#include "tests/ui/ui_test_main.h"
#include "tests/ui/window_fixture.h"
#include "ui/control_ids.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <filesystem>

namespace kelvane {

namespace {

// The format rule's table: which controls each output format enables (besides the
// shrink group, which also needs 縮小, and the rotation radios).
struct t_format_case {
    // The control id of the format's radio button, not the code stored under OFmt.
    int format_id;
    // What is expected enabled while that format is chosen, one flag for controls that switch
    // together. segments stands for the three marker radios, and sharpen_shrink for sharpening and
    // the shrink group.
    bool comment, png, quality, progressive, jpeg_only, segments, sharpen_shrink;
};

// The lossless transform is the odd row: it alone offers the marker radios and alone loses
// sharpening and shrinking. It shares the progressive box with JPEG. A new format needs a row here
// to be covered by the test below.
const t_format_case format_cases[] = {
    {ids::format_bmp, false, false, false, false, false, false, true},
    {ids::format_png, true, true, false, false, false, false, true},
    {ids::format_jpeg, true, false, true, true, true, false, true},
    {ids::format_jpeg_transform, false, false, false, true, false, true, false},
    {ids::format_webp, false, false, false, false, false, false, true},
    {ids::format_avif, false, false, false, false, false, false, true},
    {ids::format_jxl, false, false, false, false, false, false, true},
};

}  // namespace

// Each slot opens its own window from a settings text, so the starting state is the text given
// plus the defaults for keys it leaves out.
class RuleTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_output_format_enables_its_own_options()
    {
        // Resize and Turn are on so that the shrink controls and rotation radios are not greyed by
        // their own check boxes; what remains is the effect of the format.
        WindowFixture fixture("[SImg]\nIFmt=3\nResize=1\nTurn=1\n");  // JPEG input: 423 is available
        fixture.open();
        // All formats are clicked in one window, so a control left over from the previous format
        // shows up as a failure in the next round.
        for (const t_format_case& c : format_cases) {
            fixture.click(c.format_id);
            // Added to the checks because a bare failure inside the loop would not tell which
            // format was chosen.
            const QString at = QString("format %1").arg(c.format_id);
            QVERIFY2(fixture.enabled(ids::comment_check) == c.comment, qPrintable(at));
            QVERIFY2(fixture.enabled(ids::comment_button) == c.comment, qPrintable(at));
            for (int id : {ids::level_display, ids::level_slider, ids::interlace_check, ids::png_gray_check})
                QVERIFY2(fixture.enabled(id) == c.png, qPrintable(at));
            // The captions must grey together with the controls they describe.
            QVERIFY2(fixture.output_label("圧縮レベル")->isEnabled() == c.png, qPrintable(at));
            for (int id : {ids::quality_display, ids::quality_slider})
                QVERIFY2(fixture.enabled(id) == c.quality, qPrintable(at));
            QVERIFY2(fixture.output_label("画質")->isEnabled() == c.quality, qPrintable(at));
            QVERIFY2(fixture.enabled(ids::progressive_check) == c.progressive, qPrintable(at));
            for (int id : {ids::jpeg_gray_check, ids::sample_4_1, ids::sample_1_1})
                QVERIFY2(fixture.enabled(id) == c.jpeg_only, qPrintable(at));
            QVERIFY2(fixture.output_label("サンプル比")->isEnabled() == c.jpeg_only, qPrintable(at));
            for (int id : {ids::markers_discard_all, ids::markers_keep_comments, ids::markers_keep_all})
                QVERIFY2(fixture.enabled(id) == c.segments, qPrintable(at));
            QVERIFY2(fixture.output_label("セグメント")->isEnabled() == c.segments, qPrintable(at));
            // Includes the shrink check box itself: under the transform the whole group is closed,
            // even though Resize=1 keeps it ticked.
            for (int id : {ids::sharpen_check, ids::shrink_check, ids::by_width, ids::by_height, ids::size_box,
                           ids::quick_check})
                QVERIFY2(fixture.enabled(id) == c.sharpen_shrink, qPrintable(at));
            QVERIFY2(fixture.output_label("ピクセル")->isEnabled() == c.sharpen_shrink, qPrintable(at));
            // 回転 is never disabled; its radios follow it under every format.
            QVERIFY2(fixture.enabled(ids::rotate_check), qPrintable(at));
            for (int id : {ids::rotate_left90, ids::rotate_180, ids::rotate_right90})
                QVERIFY2(fixture.enabled(id), qPrintable(at));
            // The check box starts ticked, so this click clears it and the radios must grey.
            fixture.click(ids::rotate_check);
            for (int id : {ids::rotate_left90, ids::rotate_180, ids::rotate_right90})
                QVERIFY2(!fixture.enabled(id), qPrintable(at));
            // Ticks it again, because the next round expects enabled rotation radios at its start.
            fixture.click(ids::rotate_check);
        }
    }

    // The WebP, AVIF and JPEG XL group shows and sets the chosen format's
    // own keys, and offers what that format has.
    void the_modern_group_holds_the_chosen_formats_settings()
    {
        // One stored value for each of the three formats; the other keys are left out, so the
        // defaults show too: method 4 for WebP and quality 60 for AVIF.
        WindowFixture fixture("[SImg]\nIFmt=3\nWebPQuality=81\nAVIFSpeed=9\nJXLEffort=3\n");
        fixture.open();
        // A reference to the live settings, so later checks see the effect of the clicks without
        // fetching them again.
        const t_settings& s = fixture.program.settings;
        for (int id : {ids::modern_quality_slider, ids::lossless_check, ids::effort_slider, ids::avif_420})
            QVERIFY(!fixture.enabled(id));  // BMP
        fixture.click(ids::format_webp);
        QCOMPARE(s.output_format, t_output_format::webp);
        QCOMPARE(fixture.control<QSlider>(ids::modern_quality_slider)->value(), 81);
        // One slider serves three formats and changes its range with them: up to 6 for WebP, up to
        // 10 for AVIF, from 1 for JPEG XL.
        QCOMPARE(fixture.control<QSlider>(ids::effort_slider)->maximum(), 6);
        QCOMPARE(fixture.control<QSlider>(ids::effort_slider)->value(), 4);
        QVERIFY(!fixture.enabled(ids::avif_420));
        QVERIFY(!fixture.enabled(ids::jxl_from_jpeg_check));
        fixture.control<QSlider>(ids::modern_quality_slider)->setValue(40);
        QCOMPARE(s.webp_quality, std::uint8_t{40});
        // The quality slider is shared, so this shows that moving it under WebP leaves AVIF's
        // value alone.
        QCOMPARE(s.avif_quality, std::uint8_t{60});
        fixture.click(ids::lossless_check);
        QCOMPARE(s.webp_lossless, std::uint8_t{1});
        QVERIFY(fixture.enabled(ids::modern_quality_slider));  // lossless WebP's effort

        fixture.click(ids::format_avif);
        // WebP was made lossless just before; the box now shows AVIF's own flag, which is still
        // off.
        QVERIFY(!fixture.ticked(ids::lossless_check));
        QCOMPARE(fixture.control<QSlider>(ids::modern_quality_slider)->value(), 60);
        QCOMPARE(fixture.control<QSlider>(ids::effort_slider)->maximum(), 10);
        QCOMPARE(fixture.control<QSlider>(ids::effort_slider)->value(), 9);
        // The caption of the shared slider changes as well: it is found under this name once AVIF
        // is chosen.
        QVERIFY(fixture.output_label("速度"));
        QVERIFY(fixture.ticked(ids::avif_444));
        fixture.click(ids::avif_420);
        QCOMPARE(s.avif_sampling, std::uint8_t{2});
        fixture.control<QSlider>(ids::effort_slider)->setValue(2);
        QCOMPARE(s.avif_speed, std::uint8_t{2});
        // The slider has just written 2 as AVIF's speed, and WebP's method keeps its 4.
        QCOMPARE(s.webp_method, std::uint8_t{4});
        fixture.click(ids::lossless_check);
        QCOMPARE(s.avif_lossless, std::uint8_t{1});
        // Unlike WebP, lossless AVIF has no use for this slider, and colour sampling is closed as
        // well.
        QVERIFY(!fixture.enabled(ids::modern_quality_slider));
        QVERIFY(!fixture.enabled(ids::avif_420));

        fixture.click(ids::format_jxl);
        QVERIFY(!fixture.ticked(ids::lossless_check));
        QCOMPARE(fixture.control<QSlider>(ids::effort_slider)->minimum(), 1);
        QCOMPARE(fixture.control<QSlider>(ids::effort_slider)->value(), 3);
        // Sets the effort away from the stored 3, so that the write to the JPEG XL key can be
        // seen.
        fixture.control<QSlider>(ids::effort_slider)->setValue(8);
        QCOMPARE(s.jxl_effort, std::uint8_t{8});
        // Available because IFmt=3 selects JPEG input and JPEG XL is the chosen output; under WebP
        // the same input left it greyed.
        QVERIFY(fixture.enabled(ids::jxl_from_jpeg_check));
        fixture.click(ids::jxl_from_jpeg_check);
        // The box is not a setting of its own: ticking it changes the output format to another
        // value, which then has its own enable rules.
        QCOMPARE(s.output_format, t_output_format::jxl_from_jpeg);
        QVERIFY(!fixture.enabled(ids::shrink_check));  // the JPEG file itself, not its pixels
        QVERIFY(!fixture.enabled(ids::modern_quality_slider));
        // Effort still applies when the JPEG data is repacked, while quality does not.
        QVERIFY(fixture.enabled(ids::effort_slider));
        fixture.click(ids::filter_all);  // not only JPEG inputs: back to JPEG XL from pixels
        QCOMPARE(s.output_format, t_output_format::jxl);
        QVERIFY(!fixture.ticked(ids::jxl_from_jpeg_check));
        QVERIFY(!fixture.enabled(ids::jxl_from_jpeg_check));
        // Shrinking comes back because the pixels are decoded again.
        QVERIFY(fixture.enabled(ids::shrink_check));
    }

    // A stored WebP, AVIF or JPEG XL output is shown as itself and saved as
    // it was; JPEG to JPEG XL needs the JPEG filter, as JPEG変換 does.
    void stored_new_formats_are_shown_as_themselves()
    {
        // recompress is the expected state of the JPEG to JPEG XL box, and saved the OFmt code
        // written when the window closes.
        struct t_stored {
            const char* settings;
            int ticked_id;
            bool recompress;
            int saved;
        };
        // Codes 6 and 7 both tick the JPEG XL radio and differ in the box. In the last row, code 7
        // meets a filter that is not JPEG, so it falls back to 6 and is saved as 6.
        const t_stored cases[] = {
            {"[SImg]\nOFmt=4\n", ids::format_webp, false, 4},
            {"[SImg]\nOFmt=5\n", ids::format_avif, false, 5},
            {"[SImg]\nOFmt=6\n", ids::format_jxl, false, 6},
            {"[SImg]\nIFmt=3\nOFmt=7\n", ids::format_jxl, true, 7},
            {"[SImg]\nIFmt=0\nOFmt=7\n", ids::format_jxl, false, 6},
        };
        for (const t_stored& c : cases) {
            WindowFixture fixture(c.settings);
            MainWindow& window = fixture.open();
            QVERIFY2(fixture.ticked(c.ticked_id), c.settings);
            // The transform radio is the fallback for an unknown code, so this rules out that the
            // new codes were taken for unknown ones.
            QVERIFY2(!fixture.ticked(ids::format_jpeg_transform), c.settings);
            QCOMPARE(fixture.ticked(ids::jxl_from_jpeg_check), c.recompress);
            // Closing the window writes the settings file, so it must come before the file is read
            // back.
            window.close();
            // The default of -1 matches no expected code, so a key missing from the file fails the
            // check.
            QCOMPARE(platform::Profile::load(fixture.settings_path).get_int("SImg", "OFmt", -1), c.saved);
        }
    }

    void the_shrink_group_follows_its_check_box()
    {
        // No settings text: shrinking is off by default, and the size box starts greyed.
        WindowFixture fixture;
        fixture.open();
        QVERIFY(!fixture.enabled(ids::size_box));
        fixture.click(ids::shrink_check);
        QCOMPARE(fixture.program.settings.shrink_on, std::uint8_t{1});
        // The default output format allows shrinking, so the check box alone decides here.
        for (int id : {ids::by_width, ids::by_height, ids::size_box, ids::quick_check})
            QVERIFY(fixture.enabled(id));
        fixture.click(ids::shrink_check);
        // The second click must undo the first; the box follows the tick both ways.
        QVERIFY(!fixture.enabled(ids::size_box));
    }

    // 読込時縮小 is the third method: ticked, it stands for Quick 2 and
    // greys 速度優先, whose tick comes back when it is unticked.
    void the_shrink_on_load_box_chooses_the_third_method()
    {
        // Quick is left out, so the starting method is the default, quick. Resize=1 opens the
        // group.
        WindowFixture fixture("[SImg]\nOFmt=1\nResize=1\n");
        fixture.open();
        const t_settings& s = fixture.program.settings;
        QVERIFY(fixture.ticked(ids::quick_check) && !fixture.ticked(ids::on_load_check));
        QVERIFY(fixture.enabled(ids::on_load_check));
        // The state after each click, starting from quick. The load box is taken off twice, once
        // over a ticked quick box and once over a cleared one. It returns to quick the first time
        // and to exact the second, so the earlier choice is remembered and not reset to a fixed
        // value.
        const std::pair<int, t_shrink_method> clicks[] = {
            {ids::on_load_check, t_shrink_method::on_load}, {ids::on_load_check, t_shrink_method::quick},
            {ids::quick_check, t_shrink_method::exact},     {ids::on_load_check, t_shrink_method::on_load},
            {ids::on_load_check, t_shrink_method::exact},
        };
        for (const auto& [id, method] : clicks) {
            fixture.click(id);
            QCOMPARE(s.shrink_method, method);
            // Quick is greyed while the load box is ticked, so in this list it is clicked only
            // when the load box is off.
            QCOMPARE(fixture.enabled(ids::quick_check), method != t_shrink_method::on_load);
        }
        fixture.click(ids::shrink_check);
        // The load box belongs to the shrink group and greys with it.
        QVERIFY(!fixture.enabled(ids::on_load_check));

        // The same state reached from the file: a stored 2 ticks the load box and leaves quick
        // both cleared and greyed.
        WindowFixture stored("[SImg]\nOFmt=1\nResize=1\nQuick=2\n");
        stored.open();
        QVERIFY(stored.ticked(ids::on_load_check) && !stored.ticked(ids::quick_check));
        QVERIFY(!stored.enabled(ids::quick_check));
        QCOMPARE(stored.program.settings.shrink_method, t_shrink_method::on_load);
    }

    void leaving_the_jpeg_filter_turns_the_lossless_transform_into_jpeg()
    {
        WindowFixture fixture;
        fixture.open();
        // Without stored settings the input filter is not JPEG, so the transform is closed at the
        // start.
        QVERIFY(!fixture.enabled(ids::format_jpeg_transform));
        fixture.click(ids::filter_jpeg);
        QVERIFY(fixture.enabled(ids::format_jpeg_transform));
        fixture.click(ids::format_jpeg_transform);
        QCOMPARE(fixture.program.settings.output_format, t_output_format::jpeg_transform);
        // Changes the input filter, not the output format; the switch from the transform to JPEG
        // follows from it.
        fixture.click(ids::filter_png);
        QCOMPARE(fixture.program.settings.output_format, t_output_format::jpeg);
        QVERIFY(fixture.ticked(ids::format_jpeg));
        QVERIFY(!fixture.ticked(ids::format_jpeg_transform));
        // Closed again, so the transform cannot be chosen while the filter is PNG.
        QVERIFY(!fixture.enabled(ids::format_jpeg_transform));
        QVERIFY(fixture.enabled(ids::quality_slider));  // the format rule ran for JPEG
    }

    void a_stored_transform_without_jpeg_input_starts_as_jpeg()
    {
        // Code 3 is the transform, stored beside a filter other than JPEG. The rule must also hold
        // at start-up, before any click.
        WindowFixture fixture("[SImg]\nIFmt=0\nOFmt=3\n");
        fixture.open();
        QCOMPARE(fixture.program.settings.output_format, t_output_format::jpeg);
        QVERIFY(fixture.ticked(ids::format_jpeg));
        QVERIFY(!fixture.enabled(ids::format_jpeg_transform));
    }

    void the_transform_keeps_the_check_marks_it_disables()
    {
        // JPEG input makes the transform available, and both boxes start ticked so that a lost
        // tick would show.
        WindowFixture fixture("[SImg]\nIFmt=3\nSharp=1\nResize=1\n");
        fixture.open();
        fixture.click(ids::format_jpeg_transform);
        QVERIFY(!fixture.enabled(ids::sharpen_check));
        QVERIFY(!fixture.enabled(ids::shrink_check));
        // Disabling must not clear the ticks, or a short visit to the transform would lose the
        // user's choices.
        QVERIFY(fixture.ticked(ids::sharpen_check));
        QVERIFY(fixture.ticked(ids::shrink_check));
        // Any format that works on pixels would do; BMP opens the controls again.
        fixture.click(ids::format_bmp);
        QVERIFY(fixture.enabled(ids::sharpen_check));
        QVERIFY(fixture.ticked(ids::shrink_check));
        // The size box needs both a suitable format and the shrink tick, so this also proves that
        // the kept tick is in effect.
        QVERIFY(fixture.enabled(ids::size_box));
    }

    void stored_codes_outside_their_groups_tick_the_fallbacks()
    {
        // Each code lies outside its group, and the groups do not share one fallback: the filter
        // goes to all files, the format to the transform, and the sampling to 1:1.
        WindowFixture fixture("[SImg]\nIFmt=9\nOFmt=9\nSample=5\nJMarker=8\n");
        fixture.open();
        QVERIFY(fixture.ticked(ids::filter_all));
        QVERIFY(fixture.ticked(ids::format_jpeg_transform));
        QVERIFY(fixture.ticked(ids::sample_1_1));
        // The marker group has no fallback button, so none of its radios is ticked.
        for (int id : {ids::markers_discard_all, ids::markers_keep_comments, ids::markers_keep_all})
            QVERIFY(!fixture.ticked(id));
    }

    void radios_and_check_boxes_set_their_settings()
    {
        // JPEG output with shrinking and rotation on, so that the controls clicked first are
        // enabled; a disabled button would ignore the click.
        WindowFixture fixture("[SImg]\nOFmt=2\nResize=1\nTurn=1\nIFmt=3\n");
        fixture.open();
        const t_settings& s = fixture.program.settings;
        fixture.click(ids::by_height);
        QCOMPARE(s.size_rule, t_size_rule::height);
        fixture.click(ids::rotate_right90);
        QCOMPARE(s.rotation, t_rotation::right90);
        fixture.click(ids::sample_1_1);
        QCOMPARE(s.jpeg_sampling, std::uint8_t{1});
        fixture.click(ids::jpeg_gray_check);
        QCOMPARE(s.jpeg_gray, std::uint8_t{1});
        fixture.click(ids::quick_check);
        // quick was the default, so one click clears the box and selects exact.
        QCOMPARE(s.shrink_method, t_shrink_method::exact);
        // The marker radios are enabled under the transform alone, and the transform needs the
        // JPEG input set by IFmt=3. The JPEG-only controls had to be clicked before this point.
        fixture.click(ids::format_jpeg_transform);
        fixture.click(ids::markers_discard_all);
        // Two different markers are chosen in turn, so at least one of the checks cannot pass on
        // the stored value alone.
        QCOMPARE(s.jpeg_markers, t_jpeg_markers::discard_all);
        fixture.click(ids::markers_keep_comments);
        QCOMPARE(s.jpeg_markers, t_jpeg_markers::keep_comments);
    }

    void the_further_size_rules_share_the_direction_radios_group()
    {
        // Vertical=4 is the box rule, which needs a second number, BoxHeight, beside Size.
        WindowFixture fixture("[SImg]\nOFmt=1\nResize=1\nVertical=4\nSize=1600\nBoxHeight=1200\n");
        fixture.open();
        const t_settings& s = fixture.program.settings;
        QVERIFY(fixture.ticked(ids::fit_box));
        QCOMPARE(fixture.control<QLineEdit>(ids::box_height_box)->text(), QString("1200"));
        // Starts with a rule other than the stored one, so that every click changes something, and
        // ends at fit_box for the typing below.
        const std::pair<int, t_size_rule> radios[] = {
            {ids::by_long_edge, t_size_rule::long_edge}, {ids::by_short_edge, t_size_rule::short_edge},
            {ids::by_percent, t_size_rule::percent},     {ids::by_width, t_size_rule::width},
            {ids::fit_box, t_size_rule::fit_box},
        };
        for (const auto& [id, rule] : radios) {
            fixture.click(id);
            QCOMPARE(s.size_rule, rule);
            // Checks that exactly one of the six is ticked. If the newer radios were in a group of
            // their own, an older one would stay ticked beside them.
            for (int other :
                 {ids::by_width, ids::by_height, ids::by_long_edge, ids::by_short_edge, ids::fit_box, ids::by_percent})
                QCOMPARE(fixture.ticked(other), other == id);
        }
        auto* box = fixture.control<QLineEdit>(ids::box_height_box);
        // Selects the old 1200 so that the typed digits replace it; without this they would be
        // added to it.
        box->selectAll();
        QTest::keyClicks(box, "900");
        // The setting follows the typing, with no conversion or closing needed.
        QCOMPARE(s.box_height, 900);
        fixture.click(ids::shrink_check);
        // The newer controls, the height box included, obey the shrink check box as the older ones
        // do.
        for (int id : {ids::by_long_edge, ids::by_short_edge, ids::fit_box, ids::by_percent, ids::box_height_box})
            QVERIFY(!fixture.enabled(id));
    }

    void a_conversion_start_reads_the_size_box_and_the_comment()
    {
        TempDir files;
        // A file to convert and an existing output folder let the run reach its end, so the
        // closing message can be checked.
        write_bmp_files(files.file("in"), "f", 1);
        std::filesystem::create_directories(files.file("out"));
        // The two folders are given through the settings, so no dialog is needed. Comment=1 is
        // stored without any comment text.
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\nOPSet=2\nOSPath=" + files.file("out") +
                              "\n[SImg]\nOFmt=1\nResize=1\nSize=50\nComment=1\n");
        fixture.open();
        // Replaces the stored 50. A size of 0 cannot be used for shrinking, so the start of the
        // run must turn shrinking off.
        fixture.control<QLineEdit>(ids::size_box)->setText("0");
        QVERIFY(fixture.ticked(ids::comment_check));
        fixture.click(ids::convert);
        QVERIFY(!fixture.ticked(ids::shrink_check));
        // The 0 is kept as the size, and the check box and the setting are both cleared, so window
        // and settings agree.
        QCOMPARE(fixture.program.settings.shrink_size, 0);
        QCOMPARE(fixture.program.settings.shrink_on, std::uint8_t{0});
        // No comment text: comment writing is switched off.
        QVERIFY(!fixture.ticked(ids::comment_check));
        QCOMPARE(fixture.program.settings.comment_on, std::uint8_t{0});
        // The only message is the one at the end of the run: neither the zero size nor the empty
        // comment raises a warning or stops the conversion.
        QCOMPARE(fixture.messages.size(), std::size_t{1});
        QCOMPARE(fixture.messages[0].caption, std::string("変換終了"));
    }
};

}  // namespace kelvane

// Supplies the entry point that runs the slots above; the moc output follows it because the
// Q_OBJECT class is defined in a .cpp file.
KELVANE_UI_TEST_MAIN(kelvane::RuleTests)
#include "rule_tests.moc"
