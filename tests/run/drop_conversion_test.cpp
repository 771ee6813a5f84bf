/*
 * Drops a single file on the window and checks what is left on disk and in the recorded window
 * state. Each test fills the settings and the window's fields, calls window_drop_file, then reads
 * the output folder, the messages and the settings. A drop that gets past the folder check
 * disables the window, retitles it and shows the busy cursor, undoes all three, and ends with a
 * summary message even when nothing was written. A drop without a usable folder stops at one error
 * message before any of that.
 */
#include "records/settings.h"
#include "run/drop_conversion.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

// The input count is fixed at 1 because a drop takes one file; only the output count varies, 0 or
// 1 here. The text must match to the byte, trailing spaces included.
std::string summary_of(int out) { return "入力ファイル数  1\r\n\r\n出力ファイル数  " + std::to_string(out) + "    "; }

class DropConversionTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the paths exist as strings and only
    // the folders are still to be made. TMPDIR points into the test's own directory, which lets a
    // test see whether a drop left temporary files behind.
    DropConversionTest()
    {
        std::filesystem::create_directory(in_);
        std::filesystem::create_directory(out_);
        std::filesystem::create_directory(temp_);
        setenv("TMPDIR", temp_.c_str(), 1);
        t.ui.output_folder_text = out_;
    }
    // The variable belongs to the whole process, so it must not outlive the directory it names.
    ~DropConversionTest() override { unsetenv("TMPDIR"); }

    std::string write_input(const std::string& name, std::uint8_t seed = 0)
    {
        return dir.write("in/" + name, make_bmp24(5, 3, seed));
    }
    // The drop ended with the window as it was before: enabled, titled
    // "Kelvane", arrow cursor, no failure left over.
    void expect_window_restored() const
    {
        // The vectors hold each change in order, so a missing restore, a repeated one or a wrong
        // order fails as well as a wrong final state.
        EXPECT_EQ(t.ui.window_enabled_changes, (std::vector<bool>{false, true}));
        EXPECT_EQ(t.ui.titles, (std::vector<std::string>{"処理中...", "Kelvane"}));
        EXPECT_EQ(t.ui.cursor_changes, (std::vector<bool>{true, false}));
        EXPECT_EQ(t.run.failure_count, 0);
    }
    // The last message is the summary, since an error message of the same drop comes before it. No
    // message at all gives an empty string, so the comparison fails without reading an empty
    // vector.
    std::string summary() const { return t.ui.messages.empty() ? "" : t.ui.messages.back().text; }

    // Must stay above the three paths: members are initialised in order of declaration, and the
    // paths are built from dir.
    TempDir dir;
    std::string in_ = dir.file("in");
    std::string out_ = dir.file("out");
    std::string temp_ = dir.file("tmp");
    TestSession t;
};

TEST_F(DropConversionTest, ConvertsTheFileUnderItsOwnNameWithoutItsLastExtension)
{
    const std::string input = write_input("photo.1.jpg");  // BMP content: the first bytes decide
    t.settings.output_format = t_output_format::png;
    // Neither the numbered names nor stale failures of a preview count.
    t.settings.naming_mode = t_naming::numbered;
    t.ui.name_base = "img";
    // A count left at 3 must neither show in the summary nor survive the drop;
    // expect_window_restored wants 0.
    t.run.failure_count = 3;
    window_drop_file(t.front, input);

    // Only the last extension is replaced: photo.1.jpg gives photo.1.png, not photo.png, and not
    // img with a number.
    EXPECT_EQ(folder_entries(out_), std::vector<std::string>{"photo.1.png"});
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, summary_of(1));
    EXPECT_EQ(t.ui.messages[0].caption, "処理終了");
    EXPECT_EQ(t.ui.messages[0].icon, message_icon::information);
    EXPECT_EQ(t.ui.output_history, std::vector<std::string>{out_});
    EXPECT_TRUE(t.ui.list.empty());
    EXPECT_TRUE(folder_entries(temp_).empty());
    expect_window_restored();
}

TEST_F(DropConversionTest, EveryReadableFormatIsTakenWhateverTheInputFilter)
{
    const std::string input = write_input("a.bmp", 7);
    t.settings.input_format = t_input_format::png;
    t.settings.output_format = t_output_format::bmp;
    window_drop_file(t.front, input);
    // With no image step switched on, a 24-bit BMP written as BMP comes out byte for byte the
    // same, so the seed of 7 proves that the pixels are the input's.
    EXPECT_EQ(read_file_bytes(out_ + "/a.bmp"), make_bmp24(5, 3, 7));
    EXPECT_EQ(summary(), summary_of(1));
    // The filter that would have left out a BMP is ignored for the drop but must still be the
    // user's choice afterwards.
    EXPECT_EQ(t.settings.input_format, t_input_format::png);
}

TEST_F(DropConversionTest, TheSummaryShowsEvenWithTheEndMessageOff)
{
    t.window.no_end_message = 1;
    window_drop_file(t.front, write_input("a.bmp"));
    EXPECT_EQ(summary(), summary_of(1));
}

TEST_F(DropConversionTest, NoUsableOutputFolderEndsTheDropBeforeAnythingChanges)
{
    const struct {
        std::string folder;
        std::string message;
    } cases[] = {
        {"", "出力先フォルダが設定されていません。"},
        {out_ + "/missing", "出力先フォルダが無効です。"},
    };
    // A fresh session for each case, so that the message of the first can't be counted in the
    // second.
    for (const auto& c : cases) {
        TestSession s;
        s.ui.output_folder_text = c.folder;
        s.settings.input_format = t_input_format::jpeg;
        window_drop_file(s.front, write_input("a.bmp"));
        ASSERT_EQ(s.ui.messages.size(), 1u) << c.folder;
        EXPECT_EQ(s.ui.messages[0].text, c.message);
        EXPECT_EQ(s.ui.messages[0].caption, "Error");
        EXPECT_TRUE(s.ui.window_enabled_changes.empty());
        EXPECT_TRUE(s.ui.titles.empty());
        EXPECT_TRUE(s.ui.cursor_changes.empty());
        // A jpeg filter doesn't match the dropped BMP, so a change made to the setting before the
        // folder check would show here.
        EXPECT_EQ(s.settings.input_format, t_input_format::jpeg);
    }
    EXPECT_TRUE(folder_entries(out_).empty());
}

TEST_F(DropConversionTest, RefusedNamesAndFailedLoadsReportNoOutput)
{
    // "保存しない" with the output present: the existing file stays.
    dir.write("out/a.bmp", "kept");
    t.settings.same_name_mode = t_same_name::dont_save;
    window_drop_file(t.front, write_input("a.bmp"));
    EXPECT_EQ(summary(), summary_of(0));
    // The old content is compared, not just the name, because an overwrite would leave the same
    // folder listing.
    EXPECT_EQ(read_file_bytes(out_ + "/a.bmp"), (std::vector<std::uint8_t>{'k', 'e', 'p', 't'}));
    expect_window_restored();

    // Not an image, and a folder: both fail to load.
    for (const std::string& input : {dir.write("in/b.bmp", "not an image"), in_}) {
        TestSession s;
        s.ui.output_folder_text = out_;
        window_drop_file(s.front, input);
        EXPECT_EQ(s.ui.messages.back().text, summary_of(0)) << input;
        EXPECT_EQ(s.ui.window_enabled_changes, (std::vector<bool>{false, true}));
        EXPECT_EQ(s.run.failure_count, 0);
    }
    // Covers all three drops: the refused one and both failed loads add no file, not even a
    // partial one.
    EXPECT_EQ(folder_entries(out_), std::vector<std::string>{"a.bmp"});
}

TEST_F(DropConversionTest, AnotherNameAvoidsTheExistingOutput)
{
    dir.write("out/a.bmp", "kept");
    t.settings.same_name_mode = t_same_name::another_name;
    window_drop_file(t.front, write_input("a.bmp", 4));
    // The name taken is a.bmp, so a plus sign goes before the extension: a+.bmp.
    EXPECT_EQ(read_file_bytes(out_ + "/a+.bmp"), make_bmp24(5, 3, 4));
    EXPECT_EQ(summary(), summary_of(1));
}

TEST_F(DropConversionTest, TheLosslessTransformReportsAnInputThatIsNotJpeg)
{
    t.settings.input_format = t_input_format::jpeg;
    t.settings.output_format = t_output_format::jpeg_transform;
    window_drop_file(t.front, write_input("a.bmp"));
    // The specific error comes first and the summary still follows it, with 0 outputs.
    ASSERT_EQ(t.ui.messages.size(), 2u);
    EXPECT_EQ(t.ui.messages[0].text, "入力ファイルがJPEGではありません。");
    EXPECT_EQ(t.ui.messages[1].text, summary_of(0));
    EXPECT_TRUE(folder_entries(out_).empty());
    expect_window_restored();
}

TEST_F(DropConversionTest, AnEmptyCommentSwitchesCommentWritingOff)
{
    t.settings.output_format = t_output_format::png;
    t.settings.comment_on = 1;
    // Comments are on in both the settings and the window while the comment text is left unset.
    // The drop must clear both flags, so that setting and tick box agree, and still write its
    // file.
    t.ui.comment_ticked = true;
    window_drop_file(t.front, write_input("a.bmp"));
    EXPECT_EQ(t.settings.comment_on, 0);
    EXPECT_FALSE(t.ui.comment_ticked);
    EXPECT_EQ(summary(), summary_of(1));
}

}  // namespace

}  // namespace kelvane
