#include "run/run.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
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

// Sets the file's times to the given number of seconds ago (a link itself, not its target).
void age_by(const std::string& path, std::int64_t seconds)
{
    const timespec then{static_cast<std::time_t>(std::time(nullptr) - seconds), 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A hidden file goes only when its age shows that no live run can own it,
// whatever process id or machine its name tells: runs on other machines or
// in other PID namespaces share folders on NFS and FUSE, and their files in
// flight must stay.
TEST(StaleTemporaries, OnlyHiddenFilesUnchangedForADayGoWhoeverWroteThem)
{
    constexpr std::int64_t hour = 60 * 60;
    constexpr std::int64_t day = 24 * hour;
    EXPECT_FALSE(platform::hidden_name_is_stale(day));
    EXPECT_TRUE(platform::hidden_name_is_stale(day + 1));

    TempDir dir;
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead_pid = ".kelvane-" + std::to_string(gone) + "-3.tmp";
    struct Case {
        std::string name;
        std::int64_t age;
        bool removed;
    };
    const Case cases[] = {
        {".kelvane-node7-00ff00ff00ff00ff.tmp", hour, false},  // another machine's run, in flight
        {dead_pid, hour, false},  // a process id unknown here says nothing
        {".kelvane-node7-0123456789abcdef.tmp", day - 60, false},
        {".kelvane-node7-fedcba9876543210.tmp", day + 60, true},
        {".kelvane-" + std::to_string(gone) + "-4.tmp", 2 * day, true},  // left by an older version
        {"a.bmp", 2 * day, false},
        {".kelvane-node7-1.tmp.bmp", 2 * day, false},
        {"kelvane-node7-1.tmp", 2 * day, false},
    };
    for (const Case& c : cases) {
        dir.write(c.name, "x");
        age_by(dir.file(c.name), c.age);
    }
    // Neither a folder nor a link with such a name, nor what the link points at.
    const std::string target = dir.write("target.bmp", "kept");
    age_by(target, 2 * day);
    ASSERT_EQ(::symlink("target.bmp", dir.file(".kelvane-node7-link.tmp").c_str()), 0);
    age_by(dir.file(".kelvane-node7-link.tmp"), 2 * day);
    ASSERT_EQ(::mkdir(dir.file(".kelvane-node7-folder.tmp").c_str(), 0755), 0);
    age_by(dir.file(".kelvane-node7-folder.tmp"), 2 * day);

    platform::remove_stale_temporaries(dir.path());
    Names expected = {"target.bmp", ".kelvane-node7-link.tmp", ".kelvane-node7-folder.tmp"};
    for (const Case& c : cases)
        if (!c.removed)
            expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_entries(dir.path()), expected);
    EXPECT_EQ(read_all(target), "kept");
}

}  // namespace

}  // namespace kelvane
