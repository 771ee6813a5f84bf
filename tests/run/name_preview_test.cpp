/*
 * Checks the list of output names the window shows before a run. A fixture makes an input and an
 * output folder, fills a session's window fields and settings, lists the input folder and then
 * asks for the preview, whose rows pair an input name with its output name. An empty output name
 * means that the file would get none. Sessions are new for each preview, but the folders last for
 * the whole test, so files written between two previews change the later one.
 */
#include "run/folder_list.h"
#include "run/name_preview.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <list>

namespace kelvane {

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

class NamePreviewTest : public ::testing::Test {
protected:
    NamePreviewTest()
    {
        std::filesystem::create_directory(dir.file("in"));
        std::filesystem::create_directory(dir.file("out"));
        dir.write("in/a.bmp", "BM");
        dir.write("in/a.png", "BM");
    }
    // Reads base, digits, start and numbered at the time of the call, so a test sets them first.
    // The folder must be listed before the preview, which works on the listed files.
    Rows preview(t_output_format output_format, t_same_name mode)
    {
        // A list keeps earlier sessions in place as new ones are added. Being declared after dir,
        // the sessions are also destroyed before the folder is removed.
        TestSession& s = sessions.emplace_back();
        s.ui.input_folder_text = dir.file("in");
        s.ui.output_folder_text = dir.file("out");
        s.settings.output_format = output_format;
        s.settings.same_name_mode = mode;
        s.ui.name_base = base;
        s.ui.digits = digits;
        s.ui.start_number = start;
        s.settings.naming_mode = numbered ? t_naming::numbered : t_naming::from_input;
        window_list_folder(s.front, dir.file("in"));
        window_preview_names(s.front);
        return s.ui.name_check;
    }

    TempDir dir;
    std::list<TestSession> sessions;
    std::string base;
    std::uint8_t digits = 1;
    int start = 0;
    bool numbered = false;
};

TEST_F(NamePreviewTest, RowsGetTheNamesARunWouldGive)
{
    EXPECT_EQ(preview(t_output_format::jpeg, t_same_name::another_name),
              (Rows{{"a.png", "a.jpg"}, {"a.bmp", "a+.jpg"}}));
    // Mode 0 only tests the disk, mode 1 always saves.
    EXPECT_EQ(preview(t_output_format::jpeg, t_same_name::dont_save), (Rows{{"a.png", "a.jpg"}, {"a.bmp", "a.jpg"}}));
    EXPECT_EQ(preview(t_output_format::jpeg_transform, t_same_name::overwrite),
              (Rows{{"a.png", "a.jpg"}, {"a.bmp", "a.jpg"}}));
    // Each format's own extension.
    for (const auto& [format, extension] : {std::pair{t_output_format::webp, ".webp"},
                                            {t_output_format::avif, ".avif"},
                                            {t_output_format::jxl, ".jxl"},
                                            {t_output_format::jxl_from_jpeg, ".jxl"}})
        EXPECT_EQ(preview(format, t_same_name::another_name),
                  (Rows{{"a.png", std::string("a") + extension}, {"a.bmp", std::string("a+") + extension}}));

    // A file on disk now holds a.bmp. Not saving leaves both rows without a name; another name
    // gives a.png "a+", and a.bmp, finding that given away too, "a++".
    dir.write("out/a.bmp", "x");
    EXPECT_EQ(preview(t_output_format::bmp, t_same_name::dont_save), (Rows{{"a.png", ""}, {"a.bmp", ""}}));
    EXPECT_EQ(preview(t_output_format::bmp, t_same_name::another_name),
              (Rows{{"a.png", "a+.bmp"}, {"a.bmp", "a++.bmp"}}));
    // The preview must write nothing: the one file there is the test's own.
    EXPECT_TRUE(folder_entries(dir.file("out")) == std::vector<std::string>{"a.bmp"});
}

TEST_F(NamePreviewTest, NumberedNames)
{
    dir.write("in/c.bmp", "BM");
    numbered = true;
    base = "img";
    digits = 2;
    start = 5;
    EXPECT_EQ(preview(t_output_format::png, t_same_name::another_name),
              (Rows{{"a.png", "img05.png"}, {"a.bmp", "img06.png"}, {"c.bmp", "img07.png"}}));
}

// The 99th "+" name is the last: names given to earlier rows count as
// taken, as the files on disk do.
TEST_F(NamePreviewTest, TheNinetyNinthPlusNameIsTheLast)
{
    auto plus = [](int signs) { return "a" + std::string(static_cast<std::size_t>(signs), '+') + ".bmp"; };
    struct Case {
        int taken;  // "+" signs of the last name on disk
        std::string first, second;
    };
    // With 97 the disk holds a.bmp up to 97 signs, so the rows get 98 and 99. With 98 the first
    // row takes the last name and the second gets none.
    const Case cases[] = {
        {97, plus(98), plus(99)},
        {98, plus(99), ""},
        {99, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.taken) + " taken");
        // Files stay from case to case, so the cases must go up in the number taken.
        for (int signs = 0; signs <= c.taken; ++signs)
            dir.write("out/" + plus(signs), "x");
        EXPECT_EQ(preview(t_output_format::bmp, t_same_name::another_name),
                  (Rows{{"a.png", c.first}, {"a.bmp", c.second}}));
    }
}

TEST_F(NamePreviewTest, NoTickedFile)
{
    TestSession s;
    s.ui.input_folder_text = dir.file("in");
    s.ui.output_folder_text = dir.file("out");
    window_list_folder(s.front, dir.file("in"));
    s.ui.set_item_ticked(0, false);
    s.ui.set_item_ticked(1, false);
    // A row from before, to tell a preview that was kept from one that was cleared or replaced.
    s.ui.name_check = {{"old", "row"}};
    window_preview_names(s.front);
    ASSERT_EQ(s.ui.messages.size(), 1u);
    EXPECT_EQ(s.ui.messages[0].text, "対象ファイルがありません。");
    EXPECT_EQ(s.ui.name_check.size(), 1u);  // the last preview stays
    EXPECT_EQ(s.ui.input_history.size(), 1u);
}

}  // namespace

}  // namespace kelvane
