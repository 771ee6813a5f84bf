#include "platform/file_system.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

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
    std::optional<std::string> old_;
};

using Bytes = std::vector<std::uint8_t>;

TEST(InstallCopy, CreatesAndReplacesWithACompleteCopyAndLeavesNoTemporary)
{
    TempDir dir;
    const Bytes content(200000, 0xAB);
    std::string source = dir.write("source.tmp", content);
    std::string output = dir.file("out.png");

    ASSERT_TRUE(platform::install_copy(source, output));
    EXPECT_EQ(read_file_bytes(output), content);

    dir.write("out.png", std::string(500000, 'o'));  // longer than the copy: no stale tail may stay
    ASSERT_TRUE(platform::install_copy(source, output));
    EXPECT_EQ(read_file_bytes(output), content);
    EXPECT_EQ(read_file_bytes(source), content);
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"out.png", "source.tmp"}));
}

TEST(InstallCopy, ReplacesTheInputItself)
{
    TempDir dir;
    std::string file = dir.write("same.jpg", "whole content");
    ASSERT_TRUE(platform::install_copy(file, file));
    const std::string expected = "whole content";
    EXPECT_EQ(read_file_bytes(file), Bytes(expected.begin(), expected.end()));
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"same.jpg"});
}

TEST(InstallCopy, NewFileGetsTheUsualPermissions)
{
    TempDir dir;
    const mode_t old_mask = ::umask(022);
    ASSERT_TRUE(platform::install_copy(dir.write("s", "x"), dir.file("d")));
    ::umask(old_mask);
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("d").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(InstallCopy, CopiesAcrossFileSystems)
{
    // Temporary files usually live on another file system than the output,
    // where the kernel may refuse to copy between the two.
    if (platform::stat_path("/dev/shm") != platform::path_type::folder || !platform::folder_writable("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm";
    TempDir dir;
    const std::string source = "/dev/shm/kelvane-test-" + std::to_string(::getpid());
    Bytes content(300000);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(platform::install_copy(dir.write("staged", content), source));
    bool copied = static_cast<bool>(platform::install_copy(source, dir.file("out.jpg")));
    ::unlink(source.c_str());
    ASSERT_TRUE(copied);
    EXPECT_EQ(read_file_bytes(dir.file("out.jpg")), content);
}

TEST(InstallCopy, FailsCleanlyAndLeavesTheDestinationAlone)
{
    TempDir dir;
    std::string source = dir.write("source", "new");
    EXPECT_FALSE(platform::install_copy(source, dir.file("missing/out.bmp")));
    EXPECT_FALSE(platform::install_copy(dir.file("absent"), dir.file("out.bmp")));
    EXPECT_FALSE(platform::entry_exists(dir.file("out.bmp")));

    // A folder in the destination's place cannot be replaced by a file.
    ASSERT_EQ(::mkdir(dir.file("taken").c_str(), 0755), 0);
    EXPECT_FALSE(platform::install_copy(source, dir.file("taken")));
    EXPECT_EQ(platform::stat_path(dir.file("taken")), platform::path_type::folder);
    // A folder as source is no file to copy.
    std::string kept = dir.write("kept", "old");
    EXPECT_FALSE(platform::install_copy(dir.file("taken"), kept));
    EXPECT_EQ(read_file_bytes(kept), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"kept", "source", "taken"}));
}

TEST(InstallCopy, NeverReplacesAWriteProtectedFileAndFollowsSymlinks)
{
    TempDir dir;
    std::string source = dir.write("source", "new");
    std::string locked = dir.write("locked.bmp", "old");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    EXPECT_FALSE(platform::install_copy(source, locked));
    EXPECT_EQ(read_file_bytes(locked), (Bytes{'o', 'l', 'd'}));

    // The link's target takes the bytes; the link stays a link.
    std::string target = dir.write("target.bmp", "old");
    ASSERT_EQ(::symlink(target.c_str(), dir.file("link.bmp").c_str()), 0);
    ASSERT_TRUE(platform::install_copy(source, dir.file("link.bmp")));
    EXPECT_EQ(read_file_bytes(target), (Bytes{'n', 'e', 'w'}));
    struct stat info {};
    ASSERT_EQ(::lstat(dir.file("link.bmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"link.bmp", "locked.bmp", "source", "target.bmp"}));
}

TEST(PathQueries, TellFilesFoldersAndDanglingLinksApart)
{
    TempDir dir;
    std::string file = dir.write("f", "x");
    ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
    EXPECT_EQ(platform::stat_path("/"), platform::path_type::folder);
    EXPECT_EQ(platform::stat_path(dir.path()), platform::path_type::folder);
    EXPECT_EQ(platform::stat_path(file), platform::path_type::file);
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
    EXPECT_FALSE(platform::make_folders(dir.file("plain")));
    EXPECT_FALSE(platform::make_folders(dir.file("plain/sub")));
}

TEST(TempFolder, UsesTmpdirOnlyWhenItNamesAFolder)
{
    TempDir dir;
    std::string file = dir.write("file", "");
    {
        ScopedEnv env("TMPDIR", dir.path().c_str());
        EXPECT_EQ(platform::temp_folder(), dir.path() + "/");
    }
    {
        ScopedEnv env("TMPDIR", (dir.path() + "/").c_str());
        EXPECT_EQ(platform::temp_folder(), dir.path() + "/");
    }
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
        EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
                  (std::vector<int>{2003, 5, 7, 0, 4, 2}));
    }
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
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/conf"}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(platform::config_home(), "/home/someone/.config");
    }
    ScopedEnv no_xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_EQ(platform::config_home(), "");
}

}  // namespace

}  // namespace kelvane
