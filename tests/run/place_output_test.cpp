#include "run/run.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvane {

namespace {

using Names = std::vector<std::string>;

// The rule that gives a finished output its name when other programs write
// into the same folder: names that appeared after the same-name step chose
// one are never replaced.
TEST(PlaceOutput, NamesTakenMeanwhileAreKeptOrPassedOver)
{
    struct Case {
        const char* what;
        t_placement placement;
        Names present;
        std::string chosen;
        failure_reason reason;
        std::string placed;  // the name that holds the output afterwards
    };
    Names ninety_nine;
    for (std::string base = "a"; base.size() <= 100; base += "+")
        ninety_nine.push_back(base + ".bmp");
    const Names ninety_eight(ninety_nine.begin(), ninety_nine.end() - 1);
    const Case cases[] = {
        {"free", t_placement::only_new, {}, "a.bmp", failure_reason::none, "a.bmp"},
        {"taken, don't save", t_placement::only_new, {"a.bmp"}, "a.bmp", failure_reason::output_exists, ""},
        {"taken, another name",
         t_placement::next_free_name,
         {"a.bmp", "a+.bmp"},
         "a.bmp",
         failure_reason::none,
         "a++.bmp"},
        {"a \"+\" name taken", t_placement::next_free_name, {"a++.bmp"}, "a++.bmp", failure_reason::none, "a+++.bmp"},
        {"all 99 taken", t_placement::next_free_name, ninety_nine, "a.bmp", failure_reason::no_free_name, ""},
        {"98 taken, the 99th free", t_placement::next_free_name, ninety_eight, "a" + std::string(98, '+') + ".bmp",
         failure_reason::none, "a" + std::string(99, '+') + ".bmp"},
        {"overwrite", t_placement::replace, {"a.bmp"}, "a.bmp", failure_reason::none, "a.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string& name : c.present)
            dir.write(name, "old");
        platform::OutputFile output = platform::OutputFile::create(dir.path());
        ASSERT_TRUE(output.file().write("new", 3));
        std::string name = c.chosen;
        const t_failure failure = place_output(output, c.placement, name, ".bmp");
        EXPECT_EQ(failure.reason, c.reason) << failure_text(failure);
        Names expected = c.present;
        if (!c.placed.empty()) {
            EXPECT_EQ(name, c.placed);
            EXPECT_EQ(read_file_bytes(dir.file(c.placed)), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
            if (std::find(expected.begin(), expected.end(), c.placed) == expected.end())
                expected.push_back(c.placed);
        } else {
            EXPECT_EQ(name, c.chosen);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder_entries(dir.path()), expected);
        for (const std::string& kept : c.present)
            if (kept != c.placed) {
                EXPECT_EQ(read_file_bytes(dir.file(kept)), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << kept;
            }
    }
}

TEST(StaleTemporaries, OnlyHiddenNamesOfWritersThatNoLongerRunGo)
{
    TempDir dir;
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = ".kelvane-" + std::to_string(gone) + "-3.tmp";
    const std::string mine = ".kelvane-" + std::to_string(::getpid()) + "-1.tmp";
    const std::string pid = std::to_string(gone);
    const Names others = {".kelvane--1.tmp",
                          ".kelvane-" + pid + "-.tmp",
                          ".kelvane-" + pid + "-1x.tmp",
                          ".kelvane-" + pid + "-2.tmp.bmp",
                          "kelvane-" + pid + "-1.tmp",
                          ".kelvane-x-1.tmp",
                          "a.bmp"};
    dir.write(dead, "left by a killed run");
    dir.write(mine, "being written");
    for (const std::string& name : others)
        dir.write(name, "x");
    platform::remove_stale_temporaries(dir.path());
    Names expected = others;
    expected.push_back(mine);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_entries(dir.path()), expected);
}

}  // namespace

}  // namespace kelvane
