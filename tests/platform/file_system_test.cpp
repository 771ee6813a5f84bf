/*
 * Exercises path queries, folder creation, the temporary and configuration folders, local time and
 * the program's own path against the real system. Tests that depend on the environment change it
 * through ScopedEnv, which restores the old value at the end of its scope, so nested scopes unwind
 * in reverse order. The folder-sync test puts RecordingSystemCalls in place to see which folders
 * are synced and to make a sync fail.
 */
#include "platform/file_system.h"

#include "tests/support/recording_system_calls.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // A null value removes the variable. The old value is copied before the change, because setenv
    // may invalidate what getenv returned. The name is kept as a pointer, so it has to outlive the
    // object. tzset makes a changed TZ take effect.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
        ::tzset();
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
        ::tzset();
    }

private:
    const char* name_;
    // Empty when the variable was not set, which differs from being set to an empty text: the
    // destructor then removes it again.
    std::optional<std::string> old_;
};

TEST(PathQueries, TellFilesFoldersAndDanglingLinksApart)
{
    TempDir dir;
    std::string file = dir.write("f", "x");
    ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
    EXPECT_EQ(platform::stat_path("/"), platform::path_type::folder);
    EXPECT_EQ(platform::stat_path(dir.path()), platform::path_type::folder);
    EXPECT_EQ(platform::stat_path(file), platform::path_type::file);
    // stat_path follows the link and finds nothing, while entry_exists below sees the link itself.
    EXPECT_EQ(platform::stat_path(dir.file("dangling")), platform::path_type::none);
    EXPECT_EQ(platform::stat_path(""), platform::path_type::none);
    EXPECT_TRUE(platform::entry_exists(dir.file("dangling")));
    EXPECT_FALSE(platform::entry_exists(dir.file("absent")));
    EXPECT_TRUE(platform::folder_writable(dir.path()));
    EXPECT_FALSE(platform::folder_writable(dir.file("absent")));

    EXPECT_TRUE(platform::delete_file(file));
    EXPECT_FALSE(platform::delete_file(file));
}

TEST(MakeFolders, CreatesMissingParentsAndAcceptsExistingOnes)
{
    TempDir dir;
    EXPECT_TRUE(platform::make_folders(dir.file("a/b/c")));
    EXPECT_EQ(platform::stat_path(dir.file("a/b/c")), platform::path_type::folder);
    EXPECT_TRUE(platform::make_folders(dir.file("a/b/c/")));
    EXPECT_TRUE(platform::make_folders(dir.file("a")));
    dir.write("plain", "");
    // An existing entry is accepted only if it is a folder. A plain file fails, both as the last
    // part and as a parent.
    EXPECT_FALSE(platform::make_folders(dir.file("plain")));
    EXPECT_FALSE(platform::make_folders(dir.file("plain/sub")));
}

// Each folder made reaches the disk in its parent before outputs count in
// it; a parent that cannot be synced fails the making.
TEST(MakeFolders, EachNewFolderIsSyncedInItsParent)
{
    TempDir dir;
    // Made before recording starts, so its own sync does not appear among the expected calls.
    ASSERT_TRUE(platform::make_folders(dir.file("a")));
    {
        RecordingSystemCalls calls;
        ASSERT_TRUE(platform::make_folders(dir.file("a/b/c")));
        // The order matters: a/b is synced in its parent a before a/b/c is synced in a/b. Folders
        // are identified by inode.
        const std::vector<t_recorded_call> expected = {
            {t_call_kind::sync_folder, inode_of(dir.file("a")), {}},
            {t_call_kind::sync_folder, inode_of(dir.file("a/b")), {}},
        };
        EXPECT_EQ(calls.calls(), expected);
    }
    RecordingSystemCalls failing;
    failing.folder_sync_error = EIO;
    EXPECT_FALSE(platform::make_folders(dir.file("a/d")));
    EXPECT_TRUE(platform::make_folders(dir.file("a/b")));  // nothing new to sync
}

TEST(TempFolder, UsesTmpdirOnlyWhenItNamesAFolder)
{
    TempDir dir;
    std::string file = dir.write("file", "");
    {
        ScopedEnv env("TMPDIR", dir.path().c_str());
        // The result ends in exactly one slash, whether or not the variable does.
        EXPECT_EQ(platform::temp_folder(), dir.path() + "/");
    }
    {
        ScopedEnv env("TMPDIR", (dir.path() + "/").c_str());
        EXPECT_EQ(platform::temp_folder(), dir.path() + "/");
    }
    // The cast gives the list a single element type, since nullptr alone would not match the
    // string literals.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "/no/such/folder"}) {
        ScopedEnv env("TMPDIR", unusable);
        EXPECT_EQ(platform::temp_folder(), "/tmp/");
    }
    ScopedEnv env("TMPDIR", file.c_str());
    EXPECT_EQ(platform::temp_folder(), "/tmp/");
}

TEST(LocalTime, FollowsTheTimeZone)
{
    // 2003-05-07 00:04:02 UTC.
    const std::time_t when = 1052265842;
    {
        ScopedEnv env("TZ", "UTC0");
        auto t = platform::local_time(when);
        // The year is given in full and months count from 1, unlike the fields of struct tm.
        EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
                  (std::vector<int>{2003, 5, 7, 0, 4, 2}));
    }
    // In a POSIX TZ value the sign is reversed: "JST-9" lies nine hours ahead of UTC, so 00:04:02
    // becomes 09:04:02 on the same day.
    ScopedEnv env("TZ", "JST-9");
    auto t = platform::local_time(when);
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{2003, 5, 7, 9, 4, 2}));
}

TEST(ProgramPaths, ExecutableAndConfigHome)
{
    std::string self = platform::executable_path();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self.front(), '/');
    EXPECT_EQ(platform::stat_path(self), platform::path_type::file);

    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/etc/xdg-test");
        EXPECT_EQ(platform::config_home(), "/etc/xdg-test");
    }
    ScopedEnv home("HOME", "/home/someone");
    // Unset, empty and relative values all fall back to .config under HOME.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/conf"}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(platform::config_home(), "/home/someone/.config");
    }
    ScopedEnv no_xdg("XDG_CONFIG_HOME", nullptr);
    // Covers the HOME set above. It is undone first, so the original value returns at the end.
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_EQ(platform::config_home(), "");
}

}  // namespace

}  // namespace kelvane
