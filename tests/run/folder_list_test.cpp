/*
 * Lists folders into the window and checks the rows, the count text and the columns.
 * window_list_folder picks files by the filter in the settings, and puts ticked rows into the
 * recorded window, whose fields the tests read back. Column texts come from the file's own size,
 * time and permissions, so the tests set those on disk before listing.
 */
#include "run/folder_list.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <map>
#include <utime.h>

namespace kelvane {

namespace {

TEST(FolderList, FilterPatternsAndRowOrder)
{
    TempDir dir;
    // Upper case and a leading dot are there to show that neither keeps a file out; n.gif matches
    // none of the filters below.
    for (const char* name : {"b.bmp", "A.BMP", "p.png", "x.jpg", "y.jpeg", "z.jpe", "n.gif", ".h.png"})
        dir.write(name, "data");
    struct Case {
        t_input_format filter;
        std::vector<std::string> rows;
    };
    // Rows are grouped by extension, jpe, jpeg, jpg, png, then bmp, and inside a group A.BMP comes
    // before b.bmp. The value 7 is outside the named filters and lists the same rows as all.
    const Case cases[] = {
        {t_input_format::all, {"z.jpe", "y.jpeg", "x.jpg", ".h.png", "p.png", "A.BMP", "b.bmp"}},
        {t_input_format::bmp, {"A.BMP", "b.bmp"}},
        {t_input_format::png, {".h.png", "p.png"}},
        {t_input_format::jpeg, {"z.jpe", "y.jpeg", "x.jpg"}},
        {t_input_format::plugin, {}},  // no plug-in folder
        {static_cast<t_input_format>(7), {"z.jpe", "y.jpeg", "x.jpg", ".h.png", "p.png", "A.BMP", "b.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.filter));
        TestSession t;
        t.settings.input_format = c.filter;
        window_list_folder(t.front, dir.path());
        EXPECT_EQ(t.ui.names(), c.rows);
        EXPECT_EQ(t.ui.file_count_text, std::to_string(c.rows.size()));
        for (const auto& entry : t.ui.list)
            EXPECT_TRUE(entry.ticked);
    }
}

TEST(FolderList, ListingWithoutAFolderEmptiesTheListButKeepsTheCount)
{
    TempDir dir;
    dir.write("a.bmp", "x");
    TestSession t;
    window_list_folder(t.front, dir.path());
    ASSERT_EQ(t.ui.list.size(), 1u);
    window_list_folder(t.front, "");
    EXPECT_TRUE(t.ui.list.empty());
    // An empty path returns no count, so the text of the last listing stays at 1. The preview is
    // cleared all the same, once for each call so far. A path that doesn't exist, below, does
    // write 0.
    EXPECT_EQ(t.ui.file_count_text, "1");
    EXPECT_EQ(t.ui.preview_clears, 2);

    window_list_folder(t.front, dir.file("missing"));
    EXPECT_EQ(t.ui.file_count_text, "0");
}

TEST(FolderList, RowColumns)
{
    TempDir dir;
    dir.write("small.bmp", std::string(1023, 'x'));
    dir.write("k.bmp", std::string(2048, 'x'));
    dir.write(".hidden.bmp", "x");
    std::string locked = dir.write("locked.bmp", "x");
    // Without any write permission the file gets the R attribute.
    chmod(locked.c_str(), 0444);
    // The date column is in local time, so the zone is fixed before listing; tzset makes the C
    // library take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    utimbuf times{1052298242, 1052298242};  // 2003-05-07 09:04:02 UTC
    utime(dir.file("small.bmp").c_str(), &times);

    TestSession t;
    window_list_folder(t.front, dir.path());
    // Keyed by name so that the checks don't depend on row order.
    std::map<std::string, t_list_row> rows;
    for (const auto& entry : t.ui.list)
        rows[entry.row.name] = entry.row;
    EXPECT_EQ(rows["small.bmp"].size, "1 KB");
    EXPECT_EQ(rows["small.bmp"].date, "2003/05/07 09:04:02");
    EXPECT_EQ(rows["small.bmp"].attributes, "");
    EXPECT_EQ(rows["k.bmp"].size, "2 KB");
    EXPECT_EQ(rows[".hidden.bmp"].attributes, "H");
    EXPECT_EQ(rows["locked.bmp"].attributes, "R");
    // 5000000000 / 1024 is 4882812.5, and the fraction is dropped. The value also needs more than
    // 32 bits.
    EXPECT_EQ(size_text(5000000000ull), "4882812 KB");
    // Only the empty file shows 0; anything in it, at least 1 KB.
    for (const auto& [bytes, text] : {std::pair<std::uint64_t, const char*>{0, "0 KB"},
                                      {1, "1 KB"},
                                      {1023, "1 KB"},
                                      {1024, "1 KB"},
                                      {2047, "1 KB"},
                                      {2048, "2 KB"}})
        EXPECT_EQ(size_text(bytes), text) << bytes;
    unsetenv("TZ");
    tzset();
}

}  // namespace

}  // namespace kelvane
