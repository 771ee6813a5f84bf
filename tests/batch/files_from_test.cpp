/*
 * Tests for turning a list of input file names into the names themselves, first from text through
 * parse_files_from, then from disk through read_files_from. The caller doesn't say which form the
 * text has; the parser tells plain lines, --list rows and NUL-separated entries apart by their
 * content. A bad entry refuses the whole list. On refusal the result tests false and the reason is
 * in the error string passed by the caller.
 */
#include "batch/files_from.h"
#include "batch/text_file.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

using Names = std::vector<std::string>;

TEST(FilesFrom, ReadsEachForm)
{
    // The expected names stand in the order of the list, not sorted: b.jpg comes before a.png in
    // the first case.
    struct Case {
        const char* what;
        std::string text;
        Names names;
    };
    // Texts with NUL bytes need std::string and a length, because a plain literal would end at the
    // first NUL. The length 20 stops right after d.bmp, so that case also covers a last name with
    // no NUL after it, and the empty entry between two NULs is dropped.
    const Case cases[] = {
        {"the --list output",
         "b.jpg\t12 KB\t2003/05/07 09:04:02\tRA\na.png\t0 KB\t2024/12/31 23:59:59\t\n",
         {"b.jpg", "a.png"}},
        {"a --list row whose name holds a tab", "a\\tb.jpg\t1 KB\t2003/05/07 09:04:02\tH\n", {"a\tb.jpg"}},
        {"--list rows with escaped names",
         "a\\nb\\\\c.jpg\t1 KB\t2003/05/07 09:04:02\t\n\\x1b.png\t0 KB\t2003/05/07 09:04:02\t\n",
         {"a\nb\\c.jpg", "\x1b.png"}},
        {"--list --null rows, names raw",
         std::string("a\tb\\.jpg\t1 KB\t2003/05/07 09:04:02\tH") + '\0',
         {"a\tb\\.jpg"}},
        {"one name a line, no last line end", "z.jpg\nphoto 1.png\n写真.bmp", {"z.jpg", "photo 1.png", "写真.bmp"}},
        {"empty lines skipped", "\n\na.jpg\n\nb.jpg\n", {"a.jpg", "b.jpg"}},
        {"names with tabs, not --list rows", "a\tb.jpg\nc\t1 KB\td\t\n", {"a\tb.jpg", "c\t1 KB\td\t"}},
        {"NUL-separated", std::string("a\nb.jpg\0c.png\0\0d.bmp\0", 20), {"a\nb.jpg", "c.png", "d.bmp"}},
        {"empty", "", {}},
        {"--list rows ending in CR LF",
         "b.jpg\t12 KB\t2003/05/07 09:04:02\tRA\r\na\\x0d.png\t0 KB\t2024/12/31 23:59:59\t\r\n",
         {"b.jpg", "a\r.png"}},
        {"one name a line ending in CR LF, the last without",
         "z.jpg\r\n\r\nphoto 1.png\r\nc.bmp",
         {"z.jpg", "photo 1.png", "c.bmp"}},
        {"NUL-separated names keep a CR", std::string("a.jpg\r\0b.png\0", 13), {"a.jpg\r", "b.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto names = parse_files_from(c.text, error);
        // The fatal check must come first, as the next line dereferences the result.
        ASSERT_TRUE(names) << error;
        EXPECT_EQ(*names, c.names);
    }
}

TEST(FilesFrom, RefusesWhatIsNotAFileOfTheInputFolder)
{
    struct Case {
        std::string text;
        const char* error;
    };
    // Entries are counted from 1, and a tab in the refused name is shown as \t in the message. The
    // form is judged over the whole list: in the last case a correct --list row is followed by a
    // plain name, so the row is read as a name too, and the "/" in its date refuses it.
    const Case cases[] = {
        {"a.jpg\nsub/b.jpg\n", "entry 2 is not a file name of the input folder: sub/b.jpg"},
        {"../x.jpg\n", "entry 1 is not a file name of the input folder: ../x.jpg"},
        {"/etc/passwd\n", "entry 1 is not a file name of the input folder: /etc/passwd"},
        {"..\n", "entry 1 is not a file name of the input folder: .."},
        {std::string("a.jpg\0.\0", 8), "entry 2 is not a file name of the input folder: ."},
        {"\t1 KB\t2003/05/07 09:04:02\t\n", "entry 1 is not a file name of the input folder: "},
        // Rows that are almost --list rows are read as names, and their dates
        // hold "/": such a list is refused rather than misread.
        {"a.jpg\t1 KB\t2003/5/7 9:04:02\t\n",
         "entry 1 is not a file name of the input folder: a.jpg\\t1 KB\\t2003/5/7 9:04:02\\t"},
        {"a.jpg\t1 KB\t2003/05/07 09:04:02\tAR\n",
         "entry 1 is not a file name of the input folder: a.jpg\\t1 KB\\t2003/05/07 09:04:02\\tAR"},
        {"a.jpg\t1 KB\t2003/05/07 09:04:02\t\nb.jpg\n",
         "entry 1 is not a file name of the input folder: a.jpg\\t1 KB\\t2003/05/07 09:04:02\\t"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_files_from(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(FilesFrom, ReadsAFileAndNamesIt)
{
    TempDir dir;
    std::string error;
    auto names = read_files_from(dir.write("list", "a.jpg\nb.jpg\n"), error);
    ASSERT_TRUE(names) << error;
    EXPECT_EQ(*names, (Names{"a.jpg", "b.jpg"}));

    EXPECT_FALSE(read_files_from(dir.file("missing"), error));
    // The same error string serves all the calls here, so each failure has to replace the text
    // left by the one before.
    EXPECT_EQ(error, "cannot read " + dir.file("missing"));
    // A directory exists but can't be read as a file, so it must give the same message as a
    // missing one.
    EXPECT_FALSE(read_files_from(dir.path(), error));
    EXPECT_EQ(error, "cannot read " + dir.path());
    // The parser knows no path; reading from a file puts the path in front of the parser's
    // message.
    EXPECT_FALSE(read_files_from(dir.write("bad", "x/y\n"), error));
    EXPECT_EQ(error, dir.file("bad") + ": entry 1 is not a file name of the input folder: x/y");

    // Past the limit the file is refused, not read into memory.
    std::string big = dir.file("big");
    // Resizing an empty file to one byte past the limit gives the size without the test writing
    // the content.
    std::filesystem::resize_file(dir.write("big", ""), text_file_limit + 1);
    EXPECT_FALSE(read_files_from(big, error));
    EXPECT_EQ(error, big + " is larger than 1024 MiB");
}

}  // namespace

}  // namespace kelvane
