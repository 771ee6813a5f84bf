/*
 * Runs whole conversions against real files in a temporary folder and checks what a user would
 * meet afterwards: the output folder, the summary message, the window's state and the settings
 * written back. A typical test writes inputs, lists the input folder into the recorded window,
 * adjusts ticks or settings, and then starts the batch. Listing has to come first, because the run
 * takes its files from the ticked rows of that list. Two tests go below the window: one hands the
 * batch its own converter to stage a clash of names, the other opens files directly to test format
 * detection. BMP inputs are built from a seed, so comparing bytes shows which input an output came
 * from.
 */
#include "records/settings.h"
#include "run/folder_list.h"
#include "run/run.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

// Gives each test its own folders and a window already pointed at them; a test overrides just the
// settings it is about.
class RunTest : public ::testing::Test {
protected:
    RunTest()
    {
        std::filesystem::create_directory(in_);
        std::filesystem::create_directory(out_);
        t.ui.input_folder_text = in_;
        t.ui.output_folder_text = out_;
    }

    // The file holds BMP data whatever extension the name has, which the filter and same-name
    // tests rely on. Different seeds make pictures of equal size distinguishable.
    void write_input(const std::string& name, int width = 5, int height = 3, std::uint8_t seed = 0)
    {
        dir.write("in/" + name, make_bmp24(width, height, seed));
    }
    // Lists and starts in one go, so it leaves no moment to untick a row; a test that needs one
    // makes the two calls itself. Each call lists the folder afresh.
    void convert()
    {
        window_list_folder(t.front, t.ui.input_folder_text);
        window_start_batch(t.front);
    }
    // Takes the latest message, so after a second run in one test it is that run's summary.
    // Without messages it gives an empty string, which fails a comparison instead of reading past
    // an empty list.
    std::string summary() const { return t.ui.messages.empty() ? "" : t.ui.messages.back().text; }
    // The text is compared whole, so the line breaks and the four trailing spaces count as well as
    // the numbers.
    static std::string summary_of(int in, int out)
    {
        return "入力ファイル数  " + std::to_string(in) + "\r\n\r\n出力ファイル数  " + std::to_string(out) + "    ";
    }

    // Declared before the two paths because their initializers call it, and members are
    // initialized in declaration order. It is also destroyed last, after the session.
    TempDir dir;
    std::string in_ = dir.file("in");
    std::string out_ = dir.file("out");
    TestSession t;
};

// A JPEG cut in its data is converted and counted, and the summary's
// details say its end is missing; a whole file adds no line.
TEST_F(RunTest, ACutJpegIsCountedWithItsWarningInTheDetails)
{
    const std::string whole = dir.file("in/whole.jpg");
    // Needs ImageMagick's convert command on the PATH; without it the test stops here. The single
    // quotes keep the path one shell word.
    ASSERT_EQ(std::system(("convert -size 200x150 gradient:red-blue -quality 90 '" + whole + "'").c_str()), 0);
    const std::vector<std::uint8_t> bytes = read_file_bytes(whole);
    // Keeps the first 60 percent of the bytes, rounded down: of 5001 bytes, 30006 / 10 gives 3000.
    // Multiplying first avoids 6 / 10 becoming 0 in integer arithmetic.
    dir.write("in/cut.jpg",
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 6 / 10)));
    convert();
    EXPECT_EQ(folder_entries(out_), (std::vector<std::string>{"cut.bmp", "whole.bmp"}));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(summary(), summary_of(2, 2));
    EXPECT_EQ(t.ui.messages.back().details,
              "cut.jpg: " + warning_text(t_warning::end_missing, text_language::japanese) + "\n");
    EXPECT_EQ(t.run.failure_count, 0);
}

TEST_F(RunTest, ConvertsEveryTickedFileAndReports)
{
    write_input("a.bmp", 5, 3, 1);
    write_input("b.bmp", 8, 2, 2);
    write_input("c.bmp", 1, 1, 3);
    window_list_folder(t.front, in_);
    // Row 1 is b.bmp. The summary then says two inputs although the folder holds three, as it
    // counts ticked files.
    t.ui.set_item_ticked(1, false);
    window_start_batch(t.front);

    EXPECT_EQ(folder_entries(out_), (std::vector<std::string>{"a.bmp", "c.bmp"}));
    EXPECT_EQ(read_file_bytes(dir.file("out/a.bmp")), make_bmp24(5, 3, 1));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, summary_of(2, 2));
    EXPECT_EQ(t.ui.messages[0].caption, "変換終了");
    EXPECT_EQ(t.ui.messages[0].icon, message_icon::information);
    // Both changes must come in pairs: the working title and busy cursor at the start, the normal
    // ones at the end. A missing second entry would mean the window stays in its busy state after
    // the run.
    EXPECT_EQ(t.ui.titles, (std::vector<std::string>{"処理中... (ESCキーで中止)", "Kelvane"}));
    EXPECT_EQ(t.ui.cursor_changes, (std::vector<bool>{true, false}));
    // The upper bound keeps the ticked count from the run, while the position is back at 0 once it
    // is over.
    EXPECT_EQ(t.ui.progress_upper, 2);
    EXPECT_EQ(t.ui.progress_position, 0);
    EXPECT_EQ(t.ui.input_history, std::vector<std::string>{in_});
    EXPECT_EQ(t.ui.output_history, std::vector<std::string>{out_});
    EXPECT_EQ(t.run.failure_count, 0);
}

TEST_F(RunTest, EscDuringTheThirdOfTenFilesStopsAfterIt)
{
    for (int i = 0; i < 10; ++i)
        write_input("f" + std::to_string(i) + ".bmp");
    t.settings.threads = 1;  // one file at a time
    // Pumps 0 and 1 answer no and pump 2 answers yes, which leaves three outputs. The summary
    // still counts all ten ticked files as inputs, not just those reached before the stop.
    t.ui.pump_answer = [](int pump) { return pump == 2; };
    convert();
    EXPECT_EQ(summary(), summary_of(10, 3));
    EXPECT_EQ(folder_entries(out_).size(), 3u);
}

TEST_F(RunTest, FolderChecksAndNoFiles)
{
    struct Case {
        std::string input;
        std::string output;
        bool untick;
        std::string text;
        message_icon icon;
    };
    const std::vector<Case> cases = {
        {"", out_, false, "入力元フォルダが設定されていません。", message_icon::warning},
        {dir.file("missing"), out_, false, "入力元フォルダが無効です。", message_icon::error},
        {in_ + "/a.bmp", out_, false, "入力元フォルダが無効です。", message_icon::error},
        {in_, "", false, "出力先フォルダが設定されていません。", message_icon::warning},
        {in_, dir.file("missing"), false, "出力先フォルダが無効です。", message_icon::error},
        {in_, out_, true, "対象ファイルがありません。", message_icon::warning},
    };
    // Serves twice: it is the row the cases list and untick, and its path is the case of an input
    // "folder" that exists but is a file.
    write_input("a.bmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh session per case, so that messages and ticks from one refusal cannot satisfy the
        // checks of the next.
        TestSession s;
        // Lists the good folder before the bad texts are set. The list is therefore filled when
        // the run is refused, and the last check can tell an emptied list from one that never had
        // rows.
        window_list_folder(s.front, in_);
        if (c.untick)
            s.ui.set_item_ticked(0, false);
        s.ui.input_folder_text = c.input;
        s.ui.output_folder_text = c.output;
        window_start_batch(s.front);
        ASSERT_EQ(s.ui.messages.size(), 1u);
        EXPECT_EQ(s.ui.messages[0].text, c.text);
        EXPECT_EQ(s.ui.messages[0].caption, "Error");
        EXPECT_EQ(s.ui.messages[0].icon, c.icon);
        // No title change means the refusal came before the window was switched to its busy state.
        EXPECT_TRUE(s.ui.titles.empty());
        // A failed input check also empties the list.
        EXPECT_EQ(s.ui.list.empty(), c.text.starts_with("入力元"));
    }
    EXPECT_TRUE(folder_entries(out_).empty());
}

TEST_F(RunTest, SameNameModesForTwoInputsWithOneBaseName)
{
    // BMP content under a .png name: listed first, converted under the filter "all".
    write_input("a.bmp", 4, 4, 1);
    write_input("a.png", 4, 4, 2);
    struct Case {
        int mode;
        std::vector<std::string> outputs;
        // Seed of the picture out/a.bmp holds at the end: 2 came from a.png, 1 from a.bmp. In mode
        // 1 a.png is written first with seed 2 and then overwritten with seed 1, so two files
        // count as written but one remains.
        std::uint8_t first_seed;
        int written;
    };
    const Case cases[] = {
        {0, {"a.bmp"}, 2, 1},
        {1, {"a.bmp"}, 1, 2},  // the second replaces the first
        {2, {"a+.bmp", "a.bmp"}, 2, 2},
        {3, {"a.bmp"}, 2, 1},  // the first's output is newer than the second input
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Outputs of the previous case would themselves be same-name clashes, so each mode starts
        // with an empty folder.
        std::filesystem::remove_all(out_);
        std::filesystem::create_directory(out_);
        TestSession s;
        s.ui.input_folder_text = in_;
        s.ui.output_folder_text = out_;
        s.settings.same_name_mode = static_cast<t_same_name>(c.mode);
        window_list_folder(s.front, in_);
        window_start_batch(s.front);
        EXPECT_EQ(folder_entries(out_), c.outputs);
        EXPECT_EQ(read_file_bytes(out_ + "/a.bmp"), make_bmp24(4, 4, c.first_seed));
        EXPECT_EQ(s.ui.messages.back().text, summary_of(2, c.written));
    }
}

// Another program that takes a name in the output folder while a file is
// converted: the conversion writes it there first, after the run chose the
// output's name.
std::string taken_meanwhile;

// Stands in for convert_file in the batch. The stream is a temporary that closes at the end of its
// statement, so the rival file is complete before the real conversion begins.
t_failure convert_while_another_takes(const t_conversion& conversion, const std::string& input_path,
                                      std::string& output_path)
{
    if (!taken_meanwhile.empty())
        std::ofstream(taken_meanwhile) << "theirs";
    return convert_file(conversion, input_path, output_path);
}

// The 99th "+" name is the last a run gives: with a.bmp and its first 98
// "+" names taken it writes the 99th, also when another program takes the
// name the rule chose while the file converts; beyond it the file fails with
// nothing written and every other file left as it was.
TEST(RunPlusNames, TheNinetyNinthIsTheLast)
{
    // plus(0) is "a.bmp" and plus(2) is "a++.bmp".
    auto plus = [](int signs) { return "a" + std::string(static_cast<std::size_t>(signs), '+') + ".bmp"; };
    struct Case {
        const char* what;
        int taken;  // "+" signs of the last name taken before the run
        int meanwhile;  // of the name taken while the file converts, or -1
        int placed;  // of the output's name, or -1: no free name
    };
    // In the third case a.bmp and 97 "+" names exist, so the run chooses the 98th; the rival takes
    // it and the output moves on to the 99th. In the fourth the run chooses the 99th, and once
    // that is taken no name is left.
    const Case cases[] = {
        {"98 taken", 98, -1, 99},
        {"all 99 taken", 99, -1, -1},
        {"the 98th taken meanwhile", 97, 98, 99},
        {"the 99th taken meanwhile", 98, 99, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir.file("in"));
        std::filesystem::create_directory(dir.file("out"));
        dir.write("in/a.bmp", make_bmp24(3, 2, 7));
        std::vector<std::string> expected;
        for (int signs = 0; signs <= c.taken; ++signs)
            expected.push_back(plus(signs));
        for (const std::string& name : expected)
            dir.write("out/" + name, "old");
        TestSession t;
        t.ui.input_folder_text = dir.file("in");
        t.ui.output_folder_text = dir.file("out");
        t.settings.output_format = t_output_format::bmp;
        t.settings.same_name_mode = t_same_name::another_name;
        window_list_folder(t.front, dir.file("in"));
        // The window's start call takes no converter, so the test calls run_batch itself and first
        // does the folder check and the choice of plan by hand.
        const t_run_request request = window_request(t.ui);
        t_run_answer checked;
        ASSERT_EQ(check_run_folders(t.session, request, checked), t_refusal::none);
        choose_plan(t.session);
        taken_meanwhile = c.meanwhile < 0 ? "" : dir.file("out/" + plus(c.meanwhile));
        t_run_events events;
        const t_run_result result = run_batch(t.session, request.files, events, convert_while_another_takes);
        // The variable outlives the loop pass, so it is cleared once the batch has used it.
        taken_meanwhile.clear();

        ASSERT_EQ(result.files.size(), 1u);
        const t_file_record& record = result.files[0];
        EXPECT_EQ(record.failure.reason, c.placed < 0 ? failure_reason::no_free_name : failure_reason::none);
        EXPECT_EQ(record.output, c.placed < 0 ? "" : plus(c.placed));
        if (c.meanwhile >= 0) {
            expected.push_back(plus(c.meanwhile));
            EXPECT_EQ(read_all(dir.file("out/" + plus(c.meanwhile))), "theirs");
        }
        if (c.placed >= 0) {
            expected.push_back(plus(c.placed));
            EXPECT_EQ(read_file_bytes(dir.file("out/" + plus(c.placed))), make_bmp24(3, 2, 7));
        }
        // The names were added with rising "+" counts, but '+' sorts before '.', so sorted order
        // puts "a++.bmp" before "a+.bmp" and "a.bmp" last.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder_entries(dir.file("out")), expected);
        for (int signs = 0; signs <= c.taken; ++signs)
            EXPECT_EQ(read_all(dir.file("out/" + plus(signs))), "old") << signs;
    }
}

TEST_F(RunTest, NumbersFollowTheTickedPositionNotTheFilesWritten)
{
    write_input("a.bmp");
    // Starts with the BMP mark, so it is recognized as a BMP and fails later, in conversion. As
    // the second ticked file it still uses up number 002, which leaves the gap between img001 and
    // img003.
    dir.write("in/b.bmp", std::string("BM broken"));
    write_input("c.bmp");
    t.settings.naming_mode = t_naming::numbered;
    t.ui.name_base = "img";
    t.ui.digits = 3;
    t.ui.start_number = 1;
    convert();
    EXPECT_EQ(folder_entries(out_), (std::vector<std::string>{"img001.bmp", "img003.bmp"}));
    EXPECT_EQ(summary(), summary_of(3, 2));
}

TEST_F(RunTest, TheInputFilterDecidesByContent)
{
    write_input("x.png");
    // The content is BMP despite the .png name, so the png filter turns it away: one input, no
    // output. Under "all" the same file is converted.
    t.settings.input_format = t_input_format::png;
    convert();
    EXPECT_EQ(summary(), summary_of(1, 0));
    t.settings.input_format = t_input_format::all;
    convert();
    EXPECT_EQ(folder_entries(out_), std::vector<std::string>{"x.bmp"});
}

TEST_F(RunTest, SameFolderRunsRelistWithTheNewFiles)
{
    write_input("a.bmp", 3, 3, 7);
    t.ui.output_folder_text = in_;
    convert();
    // The input itself already holds the name a.bmp, so the output becomes a+.bmp and the input
    // stays.
    EXPECT_EQ(folder_entries(in_), (std::vector<std::string>{"a+.bmp", "a.bmp"}));
    EXPECT_EQ(t.ui.names(), (std::vector<std::string>{"a+.bmp", "a.bmp"}));
    for (const auto& entry : t.ui.list)
        EXPECT_TRUE(entry.ticked);

    // Overwriting the input itself replaces it by a complete file.
    TestSession s;
    s.ui.input_folder_text = in_;
    s.ui.output_folder_text = in_;
    s.settings.same_name_mode = t_same_name::overwrite;
    window_list_folder(s.front, in_);
    window_start_batch(s.front);
    EXPECT_EQ(read_file_bytes(in_ + "/a.bmp"), make_bmp24(3, 3, 7));
    // The folder now holds a.bmp and a+.bmp from the first run, and each is overwritten by its own
    // conversion, hence two and two.
    EXPECT_EQ(s.ui.messages.back().text, summary_of(2, 2));
}

TEST_F(RunTest, AFailedFinalCopyCountsAndLeavesNoTemporaryFile)
{
    write_input("a.bmp");
    // A file cannot replace a folder, so the conversion gets as far as naming its output and fails
    // there. The folder listing afterwards would show a temporary file left behind.
    std::filesystem::create_directory(out_ + "/a.bmp");  // a folder where the output goes
    t.settings.same_name_mode = t_same_name::overwrite;
    convert();
    EXPECT_EQ(summary(), summary_of(1, 0));
    EXPECT_TRUE(std::filesystem::is_directory(out_ + "/a.bmp"));
    EXPECT_EQ(folder_entries(out_), std::vector<std::string>{"a.bmp"});
}

TEST_F(RunTest, OverwritingNeverReplacesAWriteProtectedOutput)
{
    write_input("a.bmp", 2, 2, 1);
    dir.write("out/a.bmp", std::string("mine"));
    // On POSIX a rename over a file asks for write permission on the folder, not on the file
    // replaced, so the target's own mode has to be respected separately for this test to hold.
    std::filesystem::permissions(out_ + "/a.bmp", std::filesystem::perms::owner_read);
    t.settings.same_name_mode = t_same_name::overwrite;
    convert();
    EXPECT_EQ(summary(), summary_of(1, 0));
    EXPECT_EQ(read_file_bytes(out_ + "/a.bmp"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(folder_entries(out_), std::vector<std::string>{"a.bmp"});
}

TEST_F(RunTest, CodesOutsideTheirTablesFailFilesInsteadOfCrashing)
{
    write_input("a.bmp");
    write_input("b.bmp");
    t.settings.naming_mode = static_cast<t_naming>(7);  // no name maker chosen at the first run
    convert();
    EXPECT_EQ(summary(), summary_of(2, 0));

    // A second session with valid naming, so that these failures come from the rotation code and
    // not from the naming code above.
    TestSession s;
    s.ui.input_folder_text = in_;
    s.ui.output_folder_text = out_;
    s.settings.rotate_on = 1;
    s.settings.rotation = static_cast<t_rotation>(9);
    window_list_folder(s.front, in_);
    window_start_batch(s.front);
    EXPECT_EQ(s.ui.messages.back().text, summary_of(2, 0));
    EXPECT_TRUE(folder_entries(out_).empty());
}

TEST_F(RunTest, ShrinkingByWidthLeavesSmallerImagesAlone)
{
    write_input("a.bmp", 640, 48, 5);
    t.settings.shrink_on = 1;
    // The run reads the size from the window's text into the settings. The picture is 640 wide,
    // below 800, so it comes out byte for byte as it went in.
    t.ui.size_text = "800";
    convert();
    EXPECT_EQ(read_file_bytes(out_ + "/a.bmp"), make_bmp24(640, 48, 5));
    EXPECT_EQ(t.settings.shrink_size, 800);

    // The size rule turns an unusable size off without a message.
    t.ui.size_text = "0";
    // Set to true so that the check for false below shows the run cleared it.
    t.ui.shrink_ticked = true;
    t.settings.same_name_mode = t_same_name::overwrite;
    convert();
    EXPECT_EQ(t.settings.shrink_on, 0);
    EXPECT_FALSE(t.ui.shrink_ticked);
    EXPECT_EQ(summary(), summary_of(1, 1));
}

TEST_F(RunTest, EndMessageOffAndAFailedRowFetch)
{
    write_input("a.bmp");
    write_input("b.bmp");
    t.window.no_end_message = 1;
    // One row cannot be fetched, so one of the two files is written. The run still ends normally,
    // with its title restored and no message about the lost row.
    t.ui.failing_row = 1;
    convert();
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_EQ(t.ui.titles.back(), "Kelvane");
    EXPECT_EQ(folder_entries(out_).size(), 1u);
}

TEST_F(RunTest, EmptyCommentSwitchesCommentWritingOff)
{
    write_input("a.bmp");
    // Switched on in the settings and in the window, with no comment text given; the run has to
    // switch off both, or the two would disagree.
    t.settings.comment_on = 1;
    t.ui.comment_ticked = true;
    convert();
    EXPECT_EQ(t.settings.comment_on, 0);
    EXPECT_FALSE(t.ui.comment_ticked);
}

TEST(DetectFormat, ByContentOnly)
{
    TempDir dir;
    struct Case {
        std::string bytes;
        t_file_kind format;
    };
    // Two bytes are enough for BMP and three for JPEG, but PNG needs its full signature of eight:
    // seven of them, or eight with one wrong, count as other. Short and empty files are other too,
    // not errors.
    const Case cases[] = {
        {"BM", t_file_kind::bmp},
        {std::string("\x89PNG\r\n\x1a\n", 8), t_file_kind::png},
        {std::string("\x89PNG\r\n\x1a", 7), t_file_kind::other},
        {std::string("\x89PNX\r\n\x1a\n", 8), t_file_kind::other},
        {"\xFF\xD8\xFF", t_file_kind::jpeg},
        {"B", t_file_kind::other},
        {"", t_file_kind::other},
        {"GIF89a", t_file_kind::other},
    };
    for (const auto& c : cases) {
        // One name without an extension for all cases, so nothing but the bytes can decide.
        std::string path = dir.write("f", c.bytes);
        auto file = platform::File::open_read(path);
        EXPECT_EQ(detect_format(file), c.format);
        // Detection must leave the file at its start, so that whoever reads on with the same
        // handle gets the first byte.
        EXPECT_EQ(file.position(), 0u);
    }
}

}  // namespace

}  // namespace kelvane
