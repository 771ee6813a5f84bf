// The file-name, plug-in and options pages as built: every control's id,
// text, place and first state, and the enable rules of the numbered-name
// boxes and of the given start-up folders.
#include "tests/ui/page_probe.h"
#include "tests/ui/ui_test_main.h"
#include "ui/control_ids.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>

#include <span>

namespace kelvane {

using namespace page_probe;

namespace {

// What one control with an id must look like when the window is built. The tables below are read
// by check_controls, which finds the control by id and compares the rest.
struct t_control {
    int id;
    const char* text;  // a button's text; nullptr for boxes and lists
    // Left, top, width and height, relative to the page, because QWidget::geometry is given in the
    // parent's coordinates.
    QRect rect;
};

// The edit boxes digits_box and start_box are left out on purpose: they are children of their spin
// boxes, and check_controls demands the page itself as parent. Their parents are checked apart, in
// the test that uses this table.
const t_control name_controls[] = {
    {ids::name_from_input, "入力ファイル名を基準にして決定", {22, 38, 175, 16}},
    {ids::name_numbered, "ファイル名を連番で設定する", {22, 64, 155, 16}},
    {ids::name_base, nullptr, {22, 146, 150, 16}},
    {ids::digits_spin, nullptr, {52, 176, 34, 16}},
    {ids::start_spin, nullptr, {160, 176, 52, 16}},
    {ids::same_name_dont_save, "保存しない", {22, 243, 75, 16}},
    {ids::same_name_overwrite, "上書き保存", {22, 269, 80, 16}},
    {ids::same_name_another, "別名で保存", {22, 295, 80, 16}},
    {ids::same_name_only_newer, "新しい時だけ保存", {22, 332, 110, 16}},
    {ids::name_check, "ファイル名確認", {138, 227, 95, 25}},
    {ids::name_check_list, nullptr, {253, 17, 321, 337}},
};

// The two buttons stand 4 pixels apart: the first ends at 491 + 40 = 531 and the second starts at
// 535. The second ends at 575, within the page width of 580.
const t_control plugin_controls[] = {
    {ids::plugin_folder_set, "設定", {491, 16, 40, 21}},
    {ids::plugin_folder_clear, "解除", {535, 16, 40, 21}},
    {ids::plugin_folder, nullptr, {56, 17, 431, 19}},
    {ids::plugin_list, nullptr, {6, 56, 568, 298}},
};

// The output group repeats the input group 95 pixels lower: the radios go from 38 to 133, the box
// from 64 to 159 and the button from 63 to 158. When one group is moved, the other and the labels
// in the test below have to follow.
const t_control options_controls[] = {
    {ids::start_in_none, "設定しない(空欄)", {22, 38, 105, 16}},
    {ids::start_in_last, "前回終了時のフォルダ", {137, 38, 125, 16}},
    {ids::start_in_given, "フォルダを指定する", {272, 38, 110, 16}},
    {ids::start_in_folder, nullptr, {64, 64, 452, 19}},
    {ids::start_in_folder_set, "設定", {520, 63, 40, 21}},
    {ids::start_out_none, "設定しない(空欄)", {22, 133, 105, 16}},
    {ids::start_out_last, "前回終了時のフォルダ", {137, 133, 125, 16}},
    {ids::start_out_given, "フォルダを指定する", {272, 133, 110, 16}},
    {ids::start_out_folder, nullptr, {64, 159, 452, 19}},
    {ids::start_out_folder_set, "設定", {520, 158, 40, 21}},
    {ids::no_end_message, "変換終了時にメッセージボックスを表示しない", {22, 207, 230, 16}},
};

// Text and place of a label or group box. These have no id, so label_at needs both values to find
// one; on the options page "フォルダ" occurs twice and only the place tells them apart.
struct t_label {
    const char* text;
    QRect rect;
};

// "ファイル名連番設定" belongs here and not among the numbered labels, because it stays enabled while the
// boxes under it are disabled.
const t_label name_labels[] = {
    {"出力ファイル名", {6, 17, 227, 76}},
    {"ファイル名連番設定", {6, 109, 227, 97}},
    {"同名ファイルの処理", {6, 222, 118, 102}},
};
// The labels that the naming rule enables with the numbered-name boxes.
const t_label numbered_labels[] = {
    {"ファイル名", {22, 131, 55, 15}},
    {"+ 連番", {177, 148, 40, 15}},
    {"桁数", {22, 178, 30, 15}},
    {"開始番号", {105, 178, 55, 15}},
};

// QVERIFY2 returns from this helper only. A mismatch therefore ends the check of this one table
// and marks the test as failed, but the calling test goes on with its next line.
void check_controls(WindowFixture& fixture, int tab, std::span<const t_control> controls)
{
    QWidget* on_page = page(fixture, tab);
    for (const t_control& c : controls) {
        const QString at = QString("id %1").arg(c.id);
        auto* control = fixture.control<QWidget>(c.id);
        // Comes before the geometry check, as the expected place means something only when the
        // control is a direct child of the page. A control put inside a group box would report
        // coordinates relative to that box.
        QVERIFY2(control->parentWidget() == on_page, qPrintable(at));
        QVERIFY2(control->geometry() == c.rect, qPrintable(at));
        // Edit boxes, spin boxes and lists carry nullptr and are skipped, since they are no
        // QAbstractButton and could not be looked up as one.
        if (c.text != nullptr)
            QVERIFY2(fixture.control<QAbstractButton>(c.id)->text() == QString(c.text), qPrintable(at));
    }
}

// Takes title and width pairs in column order. It also expects the list to be empty, so it suits
// only a window in which no plug-in or file name has been listed yet.
void check_columns(WindowFixture& fixture, int id, std::initializer_list<std::pair<const char*, int>> columns)
{
    auto* list = fixture.control<QTableWidget>(id);
    // Guards the loop: for a column that does not exist horizontalHeaderItem returns null, and a
    // failed comparison leaves the helper before that is dereferenced.
    QCOMPARE(list->columnCount(), static_cast<int>(columns.size()));
    QVERIFY(list->showGrid());
    int column = 0;
    for (const auto& [text, width] : columns) {
        QCOMPARE(list->horizontalHeaderItem(column)->text(), QString(text));
        QCOMPARE(list->horizontalHeader()->sectionSize(column), width);
        ++column;
    }
    QCOMPARE(list->rowCount(), 0);
}

}  // namespace

// Most slots start from a fixture without settings text, so they see the defaults; the others pass
// just the keys they are about. The tables above hold the expected layout, and the enable rules
// are tested by clicking radios.
class PageTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The loop relies on its order: a page is checked as hidden before its own tab is chosen,
    // which works because none of these three tabs is the one shown at start.
    void the_pages_sit_under_their_tabs()
    {
        WindowFixture fixture;
        fixture.open();
        QTabBar* tabs = fixture.window().tabs()->tab_bar();
        QCOMPARE(tabs->tabText(name_tab), QString("ファイル名"));
        QCOMPARE(tabs->tabText(plugin_tab), QString("プラグイン"));
        QCOMPARE(tabs->tabText(options_tab), QString("オプション"));
        for (int tab : {name_tab, plugin_tab, options_tab}) {
            // Read while the page is still hidden, so the page must get its place when it is built
            // and not when it is first shown.
            QCOMPARE(page(fixture, tab)->geometry(), QRect(5, 25, 580, 452));
            QVERIFY(!page(fixture, tab)->isVisible());
            show_tab(fixture, tab);
            QVERIFY(page(fixture, tab)->isVisible());
        }
    }

    // Every control lies wholly within its page, and every page within the
    // tab control and the window, so that none is cut off.
    void no_control_is_clipped()
    {
        WindowFixture fixture;
        fixture.open();
        MainWindow& window = fixture.window();
        // In the window's coordinates, the same as those of the window's other direct children, so
        // the rectangles can be compared without mapping.
        const QRect tabs = window.tabs()->geometry();
        QVERIFY(window.rect().contains(tabs));
        // Only direct children are taken, because a deeper widget's geometry is relative to its
        // own parent. Besides lying in the window, these children must not overlap the tab
        // control, which would cover them or be covered.
        for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child != window.tabs())
                QVERIFY2(window.rect().contains(child->geometry()) && !tabs.intersects(child->geometry()),
                         qPrintable(child->objectName()));
        // Goes by the tab bar's count, so that pages without a table in these tests are measured
        // too, and a page added later as well. No tab needs to be shown for that.
        for (int tab = 0; tab < window.tabs()->tab_bar()->count(); ++tab) {
            QWidget* shown = page(fixture, tab);
            // A page's geometry is relative to the tab control, so the control's rectangle is
            // moved to the origin first. A page at (5, 25) sized 580 by 452 reaches to 585 and
            // 477, and the tab control must be at least that large.
            QVERIFY(QRect({}, tabs.size()).contains(shown->geometry()));
            for (QWidget* child : shown->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                QVERIFY2(shown->rect().contains(child->geometry()),
                         qPrintable(QString("tab %1: %2").arg(tab).arg(child->objectName())));
        }
    }

    // All checks share one freshly opened window and change nothing in it, so their order is free.
    // The lists must still be empty for check_columns at the end.
    void every_control_has_its_id_text_and_place()
    {
        WindowFixture fixture;
        fixture.open();
        check_controls(fixture, name_tab, name_controls);
        check_controls(fixture, plugin_tab, plugin_controls);
        check_controls(fixture, options_tab, options_controls);
        // The returned widget is not used: label_at throws when nothing matches both text and
        // place, and that exception is the failure.
        for (const t_label& l : name_labels)
            label_at(page(fixture, name_tab), l.text, l.rect);
        for (const t_label& l : numbered_labels)
            label_at(page(fixture, name_tab), l.text, l.rect);
        label_at(page(fixture, plugin_tab), "フォルダ", {10, 20, 40, 15});
        for (const t_label& l :
             {t_label{"起動時の入力フォルダ", {6, 17, 568, 79}}, t_label{"フォルダ", {22, 67, 40, 15}},
              t_label{"起動時の出力フォルダ", {6, 112, 568, 79}}, t_label{"フォルダ", {22, 162, 40, 15}}})
            label_at(page(fixture, options_tab), l.text, l.rect);

        // The spin controls' edit boxes are the spin boxes' own line edits.
        QCOMPARE(fixture.control<QLineEdit>(ids::digits_box)->parentWidget(),
                 fixture.control<QWidget>(ids::digits_spin));
        QCOMPARE(fixture.control<QLineEdit>(ids::start_box)->parentWidget(), fixture.control<QWidget>(ids::start_spin));
        // The numbers must be set flush right, which is tested as a flag because the alignment
        // also holds a vertical part.
        for (int id : {ids::digits_spin, ids::start_spin})
            QVERIFY(fixture.control<QSpinBox>(id)->alignment().testFlag(Qt::AlignRight));
        QCOMPARE(fixture.control<QSpinBox>(ids::digits_spin)->minimum(), 1);
        // The two ranges fit together: four digits are just enough for the highest start number,
        // 9999.
        QCOMPARE(fixture.control<QSpinBox>(ids::digits_spin)->maximum(), 4);
        QCOMPARE(fixture.control<QSpinBox>(ids::start_spin)->minimum(), 0);
        QCOMPARE(fixture.control<QSpinBox>(ids::start_spin)->maximum(), 9999);
        // These boxes only display a folder; their text changes through the "設定" and "解除" buttons.
        // The base name below is the one that takes typing.
        for (int id : {ids::plugin_folder, ids::start_in_folder, ids::start_out_folder})
            QVERIFY2(fixture.control<QLineEdit>(id)->isReadOnly(), qPrintable(QString::number(id)));
        QVERIFY(!fixture.control<QLineEdit>(ids::name_base)->isReadOnly());
        check_columns(fixture, ids::name_check_list, {{"入力ファイル名", 150}, {"出力ファイル名", 150}});
        // The widths add up to 140 + 190 + 234 = 564, which stays within the list's 568 pixels.
        // Widening one column has to be paid for by another.
        check_columns(fixture, ids::plugin_list, {{"ファイル名", 140}, {"対応拡張子", 190}, {"対応形式", 234}});
    }

    void a_first_start_shows_the_defaults()
    {
        WindowFixture fixture;
        fixture.open();
        // One radio for each of the four groups: naming, same name, start-up input and start-up
        // output.
        for (int id : {ids::name_from_input, ids::same_name_another, ids::start_in_none, ids::start_out_none})
            QVERIFY2(fixture.ticked(id), qPrintable(QString::number(id)));
        for (int id : {ids::name_numbered, ids::same_name_dont_save, ids::same_name_overwrite, ids::no_end_message})
            QVERIFY2(!fixture.ticked(id), qPrintable(QString::number(id)));
        // Both numbers start at the lowest value of their spin boxes, 1 digit and start number 0.
        QCOMPARE(fixture.control<QLineEdit>(ids::digits_box)->text(), QString("1"));
        QCOMPARE(fixture.control<QLineEdit>(ids::start_box)->text(), QString("0"));
        for (int id : {ids::name_base, ids::plugin_folder, ids::start_in_folder, ids::start_out_folder})
            QVERIFY2(fixture.control<QLineEdit>(id)->text().isEmpty(), qPrintable(QString::number(id)));
        // The naming and start-up folder rules at start; the rest of the pages is always enabled.
        for (int id : {ids::name_base, ids::digits_spin, ids::start_spin, ids::start_in_folder,
                       ids::start_in_folder_set, ids::start_out_folder, ids::start_out_folder_set})
            QVERIFY2(!fixture.enabled(id), qPrintable(QString::number(id)));
        // Labels are checked as well as boxes, since they are separate children of the page and do
        // not turn grey along with the box they describe.
        for (const t_label& l : numbered_labels)
            QVERIFY(!label_at(page(fixture, name_tab), l.text, l.rect)->isEnabled());
        for (int id : {ids::name_from_input, ids::name_numbered, ids::name_check, ids::name_check_list,
                       ids::plugin_folder, ids::plugin_folder_set, ids::plugin_folder_clear, ids::plugin_list,
                       ids::start_in_given, ids::start_out_given, ids::no_end_message})
            QVERIFY2(fixture.enabled(id), qPrintable(QString::number(id)));
        // The group box itself stays enabled. The controls drawn within it are children of the
        // page, so its state would not reach them; they have to be enabled and disabled one by
        // one.
        QVERIFY(label_at(page(fixture, name_tab), "ファイル名連番設定", {6, 109, 227, 97})->isEnabled());
    }

    // Goes from the default to numbered names and back. Both directions matter: the first click
    // must enable boxes, spin controls and labels together, and the second must disable them
    // without losing what was typed.
    void r3_follows_the_naming_radios()
    {
        WindowFixture fixture;
        fixture.open();
        show_tab(fixture, name_tab);
        fixture.click(ids::name_numbered);
        QCOMPARE(fixture.program.settings.naming_mode, t_naming::numbered);
        for (int id : {ids::name_base, ids::digits_box, ids::start_box, ids::digits_spin, ids::start_spin})
            QVERIFY2(fixture.enabled(id), qPrintable(QString::number(id)));
        for (const t_label& l : numbered_labels)
            QVERIFY(label_at(page(fixture, name_tab), l.text, l.rect)->isEnabled());
        // Typed while the box is enabled, to leave a text that the return to the other radio could
        // wrongly clear. The last line of the test looks for it again.
        QTest::keyClicks(fixture.control<QLineEdit>(ids::name_base), "img");
        fixture.click(ids::name_from_input);
        QCOMPARE(fixture.program.settings.naming_mode, t_naming::from_input);
        for (int id : {ids::name_base, ids::digits_box, ids::digits_spin, ids::start_spin})
            QVERIFY2(!fixture.enabled(id), qPrintable(QString::number(id)));
        for (const t_label& l : numbered_labels)
            QVERIFY(!label_at(page(fixture, name_tab), l.text, l.rect)->isEnabled());
        QCOMPARE(fixture.control<QLineEdit>(ids::name_base)->text(), QString("img"));
    }

    void r4_and_r5_follow_the_start_up_radios()
    {
        // Folders are given but no modes, so both groups start at "none" with filled boxes. The
        // texts are needed to show that a change of radio does not empty a box.
        WindowFixture fixture("[Awin]\nISPath=/start/in\nOSPath=/start/out\n");
        fixture.open();
        show_tab(fixture, options_tab);
        // One row per group, so that the same steps run for input and output. The member pointer
        // names the setting that the group's radios write.
        const struct {
            int none, last, given, box, button;
            QRect label;
            std::uint8_t t_window_settings::*mode;
        } groups[] = {
            {ids::start_in_none,
             ids::start_in_last,
             ids::start_in_given,
             ids::start_in_folder,
             ids::start_in_folder_set,
             {22, 67, 40, 15},
             &t_window_settings::start_in_mode},
            {ids::start_out_none,
             ids::start_out_last,
             ids::start_out_given,
             ids::start_out_folder,
             ids::start_out_folder_set,
             {22, 162, 40, 15},
             &t_window_settings::start_out_mode},
        };
        for (const auto& g : groups) {
            const QString box_text = fixture.control<QLineEdit>(g.box)->text();
            QVERIFY(!box_text.isEmpty());
            QWidget* label = label_at(page(fixture, options_tab), "フォルダ", g.label);
            // Mode 2 is chosen before each of the other two, so that "none" and "last" both have
            // to disable something that was enabled. Going straight from "none" to "last" would
            // pass even if the second did nothing. The first pair is spelled out to give the
            // braced list its element type.
            for (const auto& [radio, mode] : {std::pair{g.given, 2}, {g.none, 0}, {g.given, 2}, {g.last, 1}}) {
                fixture.click(radio);
                const QString at = QString("radio %1").arg(radio);
                // The stored mode changes with the click itself, through 2, 0, 2 and 1, not at
                // closing.
                QVERIFY2(fixture.program.window.*g.mode == mode, qPrintable(at));
                QVERIFY2(fixture.enabled(g.box) == (mode == 2), qPrintable(at));
                QVERIFY2(fixture.enabled(g.button) == (mode == 2), qPrintable(at));
                QVERIFY2(label->isEnabled() == (mode == 2), qPrintable(at));
                // A disabled box keeps its folder, so choosing "given" again brings back the same
                // one.
                QCOMPARE(fixture.control<QLineEdit>(g.box)->text(), box_text);
            }
        }
        // The other group is left alone.
        fixture.click(ids::start_in_given);
        // The loop left both groups at "last", thus disabled. The input is enabled first and then
        // the output group is clicked; if the groups shared their state, this click would disable
        // the input box again.
        fixture.click(ids::start_out_none);
        QVERIFY(fixture.enabled(ids::start_in_folder));
        QVERIFY(!fixture.enabled(ids::start_out_folder));
    }

    void the_same_name_radios_and_the_end_message_box_set_their_settings()
    {
        WindowFixture fixture;
        fixture.open();
        show_tab(fixture, name_tab);
        // "Another name" is the default and comes third here, after two other modes, so each of
        // the four clicks has to change the setting and none can pass by finding its value already
        // there.
        for (const auto& [id, mode] : {std::pair{ids::same_name_dont_save, t_same_name::dont_save},
                                       {ids::same_name_overwrite, t_same_name::overwrite},
                                       {ids::same_name_another, t_same_name::another_name},
                                       {ids::same_name_only_newer, t_same_name::only_newer}}) {
            fixture.click(id);
            QCOMPARE(fixture.program.settings.same_name_mode, mode);
        }
        show_tab(fixture, options_tab);
        // Clicked twice to see both directions, 1 for ticked and 0 for unticked. The setting is
        // compared as a number of one byte, not as a bool.
        fixture.click(ids::no_end_message);
        QCOMPARE(fixture.program.window.no_end_message, std::uint8_t{1});
        fixture.click(ids::no_end_message);
        QCOMPARE(fixture.program.window.no_end_message, std::uint8_t{0});
    }

    void stored_values_outside_a_group_tick_none_of_its_radios()
    {
        // Four of the keys hold values that no radio or spin range covers: 5, 3, 7 and then 9 and
        // 20000 for the numbers. OPSet=2 is a good value among them and must still work, so one
        // bad key does not spoil its neighbour.
        WindowFixture fixture("[Awin]\nIPSet=5\nOPSet=2\n[SImg]\nSetName=3\nSave=7\nPNum=9\nSNum=20000\n");
        fixture.open();
        for (int id : {ids::name_from_input, ids::name_numbered, ids::same_name_dont_save, ids::same_name_overwrite,
                       ids::same_name_another, ids::start_in_none, ids::start_in_last, ids::start_in_given})
            QVERIFY2(!fixture.ticked(id), qPrintable(QString::number(id)));
        QVERIFY(fixture.ticked(ids::start_out_given));
        // Any non-zero naming mode enables the numbered names; only 2 the
        // start-up folder.
        QVERIFY(fixture.enabled(ids::name_base));
        // IPSet=5 is not zero, yet the input folder stays disabled: this rule asks for exactly 2,
        // unlike the naming rule.
        QVERIFY(!fixture.enabled(ids::start_in_folder));
        QVERIFY(fixture.enabled(ids::start_out_folder));
        // Spin positions stay within their ranges.
        QCOMPARE(fixture.control<QLineEdit>(ids::digits_box)->text(), QString("4"));
        // An excessive number is drawn to the nearest end and not replaced by the default: PNum=9
        // shows as 4 and SNum=20000 as 9999.
        QCOMPARE(fixture.control<QLineEdit>(ids::start_box)->text(), QString("9999"));
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::PageTests)
#include "page_tests.moc"
