/*
 * Checks that an output is written apart from its final name and then takes that name in one step,
 * by place_new for a free name or by replace for an overwrite, with refusals and failed syncs
 * leaving the folder as it was. The TEST_P cases run for both kinds of temporary file, and mostly
 * go from written() through a placing call to a look at bytes, modes and the folder's listing. The
 * later tests cover the fallback to a hidden name and what depends on the user. Those that switch
 * users do so in a forked child and need root for full effect.
 */
#include "platform/output_file.h"

#include "tests/support/recording_system_calls.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvane {

namespace {

using platform::OutputFile;
using platform::place_status;
using platform::temporary_kind;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Uses lstat so that a symlink is reported as itself and not as its target. A failed call is
// recorded but does not stop the test, and the caller then gets a zeroed struct.
struct stat lstat_of(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// An output in the folder holding the text, not yet placed.
OutputFile written(const std::string& folder, temporary_kind kind, const std::string& text)
{
    OutputFile output = OutputFile::create(folder, kind);
    // The EXPECT forms are needed here: a failing ASSERT returns without a value, which does not
    // compile in a function that returns an OutputFile.
    EXPECT_TRUE(output.is_open()) << output.error();
    EXPECT_TRUE(output.file().write(text.data(), text.size()));
    return output;
}

// The parameter is the kind of temporary file asked for. GoogleTest builds a new fixture for each
// test and parameter, so no test sees entries left in dir by another.
class OutputFileTest : public ::testing::TestWithParam<temporary_kind> {
protected:
    TempDir dir;
};

TEST_P(OutputFileTest, NothingHasTheNameUntilTheOutputIsPlacedAndNothingStaysWhenItIsNot)
{
    {
        // This output is never placed; the end of the block destroys it, and the listing after the
        // block must then be empty for both kinds.
        OutputFile output = written(dir.path(), GetParam(), "complete");
        EXPECT_EQ(output.has_hidden_name(), GetParam() == temporary_kind::hidden_name);
        // The unnamed file is in no listing; the fallback is one hidden name.
        EXPECT_EQ(folder_entries(dir.path()).size(), GetParam() == temporary_kind::hidden_name ? 1u : 0u);
    }
    EXPECT_TRUE(folder_entries(dir.path()).empty());

    OutputFile output = written(dir.path(), GetParam(), "complete");
    ASSERT_EQ(output.place_new("a.bmp"), place_status::placed);
    EXPECT_EQ(read_file_bytes(dir.file("a.bmp")), bytes_of("complete"));
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"a.bmp"});
}

TEST_P(OutputFileTest, PlaceNewNeverReplacesWhatHasTheName)
{
    const std::string victim = dir.write("victim.txt", "keep me");
    // A placement that followed the link would write into victim.txt or replace it, so both the
    // link's name and the victim's bytes are checked afterwards.
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("link.bmp").c_str()), 0);
    dir.write("a.bmp", "first");
    for (const char* name : {"a.bmp", "link.bmp"}) {
        SCOPED_TRACE(name);
        OutputFile second = written(dir.path(), GetParam(), "second");
        EXPECT_EQ(second.place_new(name), place_status::name_taken);
    }
    EXPECT_EQ(read_file_bytes(dir.file("a.bmp")), bytes_of("first"));
    EXPECT_EQ(read_file_bytes(victim), bytes_of("keep me"));
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a.bmp", "link.bmp", "victim.txt"}));
}

TEST_P(OutputFileTest, ANewOutputGetsTheUsualPermissions)
{
    // Under umask 027 the usual 0666 becomes 0640. The old umask is back before either output is
    // placed, so the mode must come from the umask in force at creation. The umask belongs to the
    // whole process, hence the prompt restore.
    const mode_t old_mask = ::umask(027);
    OutputFile first = written(dir.path(), GetParam(), "x");
    OutputFile second = written(dir.path(), GetParam(), "y");
    ::umask(old_mask);
    ASSERT_EQ(first.place_new("new.png"), place_status::placed);
    // With nothing at the name, replace acts like a first placement and has no old permissions to
    // take over.
    ASSERT_EQ(second.replace("replaced-nothing.png"), place_status::placed);
    EXPECT_EQ(lstat_of(dir.file("new.png")).st_mode & 07777, 0640u);
    EXPECT_EQ(lstat_of(dir.file("replaced-nothing.png")).st_mode & 07777, 0640u);
}

TEST_P(OutputFileTest, ReplaceKeepsThePermissionsAndNeverWritesIntoTheOldFile)
{
    const std::string old_path = dir.write("a.bmp", std::string(100000, 'o'));  // longer: no stale tail
    // 0604 is chosen because no default gives it: a new file under the umask 022 set below would
    // be 0644, so a mode that was not carried over shows.
    ASSERT_EQ(::chmod(old_path.c_str(), 0604), 0);
    // An input with a second name at the output: its bytes must stay.
    ASSERT_EQ(::link(old_path.c_str(), dir.file("input.bmp").c_str()), 0);
    const mode_t old_mask = ::umask(022);
    OutputFile output = written(dir.path(), GetParam(), "new");
    ::umask(old_mask);
    ASSERT_EQ(output.replace("a.bmp"), place_status::placed);
    EXPECT_EQ(read_file_bytes(old_path), bytes_of("new"));
    EXPECT_EQ(lstat_of(old_path).st_mode & 07777, 0604u);
    // Both names were links to one inode. Writing into the old file would have changed these bytes
    // too; only a new inode at a.bmp leaves them alone.
    EXPECT_EQ(read_file_bytes(dir.file("input.bmp")), bytes_of(std::string(100000, 'o')));
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a.bmp", "input.bmp"}));
}

TEST_P(OutputFileTest, ReplaceTheInputItself)
{
    const std::string input = dir.write("same.jpg", "old bytes");
    OutputFile output = written(dir.path(), GetParam(), "new bytes");
    ASSERT_EQ(output.replace("same.jpg"), place_status::placed);
    EXPECT_EQ(read_file_bytes(input), bytes_of("new bytes"));
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"same.jpg"});
}

TEST_P(OutputFileTest, ReplaceRefusesAnythingButARegularFileItsOwnerMayWrite)
{
    const std::string victim = dir.write("victim.txt", "outside text");
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("link.bmp").c_str()), 0);
    // The target does not exist, so a check that followed the link would find nothing and take the
    // name for free. The expected status is symlink, the same as for a link with a target.
    ASSERT_EQ(::symlink("nowhere", dir.file("dangling.bmp").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.bmp").c_str(), 0755), 0);
    // Opening a FIFO for writing blocks until a reader comes, and there is none here, so a replace
    // that tried such an open would hang the test.
    ASSERT_EQ(::mkfifo(dir.file("fifo.bmp").c_str(), 0644), 0);
    const std::string locked = dir.write("locked.bmp", "old");
    // Root can open a 0444 file for writing all the same. When the tests run as root, the refusal
    // therefore has to come from the mode bits and not from a trial open.
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    const std::vector<std::string> before = folder_entries(dir.path());

    struct Case {
        const char* name;
        place_status status;
    };
    const Case cases[] = {
        {"link.bmp", place_status::symlink},           {"dangling.bmp", place_status::symlink},
        {"folder.bmp", place_status::not_regular},     {"fifo.bmp", place_status::not_regular},
        {"locked.bmp", place_status::write_protected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputFile output = written(dir.path(), GetParam(), "attack");
        EXPECT_EQ(output.replace(c.name), c.status);
    }
    EXPECT_EQ(read_file_bytes(victim), bytes_of("outside text"));
    EXPECT_EQ(read_file_bytes(locked), bytes_of("old"));
    EXPECT_TRUE(S_ISLNK(lstat_of(dir.file("link.bmp")).st_mode));
    EXPECT_TRUE(S_ISLNK(lstat_of(dir.file("dangling.bmp")).st_mode));
    EXPECT_TRUE(S_ISFIFO(lstat_of(dir.file("fifo.bmp")).st_mode));
    // Equal listings mean that no refused output left a temporary file and that none of the
    // entries was removed.
    EXPECT_EQ(folder_entries(dir.path()), before);
}

TEST_P(OutputFileTest, NamesThatLeaveTheFolderAreRefused)
{
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    // The last name is built with its length, 3, because a plain C string would end at the zero
    // byte and become the valid name "a".
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("../x.bmp"),
                                    std::string("sub/x.bmp"), std::string("/tmp/x.bmp"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        // The outputs live in a subfolder so that "../x.bmp", if it were accepted, would land in
        // dir, where the listing below would show it beside "out".
        OutputFile output = written(dir.file("out"), GetParam(), "x");
        EXPECT_EQ(output.place_new(name), place_status::bad_name);
        EXPECT_EQ(output.replace(name), place_status::bad_name);
    }
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out"});
    EXPECT_TRUE(folder_entries(dir.file("out")).empty());
}

// What reaches the disk, in order: the file's data before the name, the
// folder's entry after it, for a new name, an overwrite and an overwrite of
// nothing alike.
TEST_P(OutputFileTest, TheDataReachesTheDiskBeforeTheNameAndTheFolderAfter)
{
    dir.write("old.bmp", "old");
    struct Case {
        const char* name;
        bool replace;
        // The call that must give the final name: link fails on a name that exists, which suits a
        // new name, while rename takes the place of what is there.
        t_call_kind naming;
    };
    const Case cases[] = {
        {"new.bmp", false, t_call_kind::link},
        {"old.bmp", true, t_call_kind::rename},
        {"nothing-yet.bmp", true, t_call_kind::rename},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the output so that it records from the output's creation on, and is
        // destroyed after it.
        RecordingSystemCalls calls;
        OutputFile output = written(dir.path(), GetParam(), "data");
        ASSERT_EQ(c.replace ? output.replace(c.name) : output.place_new(c.name), place_status::placed);
        // Read only after the placement, yet it is the number the earlier sync must have recorded,
        // since link and rename both keep a file's inode.
        const std::uint64_t file = inode_of(dir.file(c.name));
        std::vector<t_recorded_call> seen = calls.calls();
        // Links to a hidden name on the way are no concern here.
        std::erase_if(seen, [&](const t_recorded_call& call) {
            // Only naming calls for other names are dropped. The syncs all stay, so a surplus
            // sync, or one of another file, fails the comparison.
            return (call.kind == t_call_kind::link || call.kind == t_call_kind::rename) && call.name != c.name;
        });
        const std::vector<t_recorded_call> expected = {
            {t_call_kind::sync_file, file, {}},
            {c.naming, 0, c.name},
            {t_call_kind::sync_folder, inode_of(dir.path()), {}},
        };
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(read_file_bytes(dir.file(c.name)), bytes_of("data"));
    }
}

// A disk that cannot keep the data (EIO, ENOSPC at the sync): the old file
// stays at its name with its bytes, a new name is never taken, and nothing
// is left beside them. A folder whose entry cannot be synced gives the new
// name back.
TEST_P(OutputFileTest, AFailedSyncLeavesTheOldFileAndNoNewName)
{
    dir.write("old.bmp", "old");
    struct Case {
        const char* what;
        // An errno value to be reported by that sync, or 0 where it is to succeed. In the third
        // row the name has already been given when the folder's sync fails, so it has to be taken
        // away again.
        int file_error, folder_error;
        bool replace;
        const char* name;
    };
    const Case cases[] = {
        {"overwrite, file sync fails", EIO, 0, true, "old.bmp"},
        {"new name, file sync fails", ENOSPC, 0, false, "new.bmp"},
        {"new name, folder sync fails", 0, EIO, false, "new.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block destroys the output before the folder is listed, so a hidden name
            // still held by a failed output is not counted as left behind.
            RecordingSystemCalls calls;
            calls.file_sync_error = c.file_error;
            calls.folder_sync_error = c.folder_error;
            OutputFile output = written(dir.path(), GetParam(), "new");
            EXPECT_EQ(c.replace ? output.replace(c.name) : output.place_new(c.name), place_status::failed);
            EXPECT_EQ(output.error(), c.file_error != 0 ? c.file_error : c.folder_error);
        }
        // This holds after each row, the overwrite included, so the next row starts from the same
        // folder.
        EXPECT_EQ(read_file_bytes(dir.file("old.bmp")), bytes_of("old"));
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"old.bmp"});
    }
}

// The lambda's text becomes the end of the test's name, as in NothingHasTheName.../HiddenName.
// GoogleTest accepts only letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Kinds, OutputFileTest, ::testing::Values(temporary_kind::unnamed, temporary_kind::hidden_name),
                         [](const auto& info) {
                             return info.param == temporary_kind::unnamed ? "Unnamed" : "HiddenName";
                         });

TEST(OutputFile, AMissingFolderGivesNoFileAndItsReason)
{
    TempDir dir;
    OutputFile output = OutputFile::create(dir.file("missing"));
    EXPECT_FALSE(output.is_open());
    EXPECT_EQ(output.error(), ENOENT);
    // An output that never opened may still be asked to take a name; it answers failed.
    EXPECT_EQ(output.place_new("a.bmp"), place_status::failed);
}

// A folder on a file system without unnamed files (NFS, FUSE): the output
// waits under a hidden name that carries this machine's name and a random
// part, never a process id, and is placed as anywhere else.
TEST(OutputFile, WithoutUnnamedFilesTheHiddenNameCarriesTheHostAndARandomPart)
{
    TempDir dir;
    RecordingSystemCalls calls;
    // The outputs below ask for the unnamed kind, and this error makes that open fail, so
    // has_hidden_name() being true shows that the fallback was taken.
    calls.unnamed_open_error = EOPNOTSUPP;
    char host[256] = {};
    // gethostname need not end a truncated name with a zero. Passing one byte less than the zeroed
    // buffer holds keeps its last byte as the end.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    std::vector<std::string> hidden;
    {
        OutputFile first = written(dir.path(), temporary_kind::unnamed, "one");
        OutputFile second = written(dir.path(), temporary_kind::unnamed, "two");
        EXPECT_TRUE(first.has_hidden_name());
        // Taken before the placements, because the hidden names are gone afterwards. The loop
        // below checks these saved texts.
        hidden = folder_entries(dir.path());
        ASSERT_EQ(hidden.size(), 2u);
        ASSERT_EQ(first.place_new("a.png"), place_status::placed);
        ASSERT_EQ(second.replace("b.png"), place_status::placed);
    }
    for (const std::string& name : hidden) {
        SCOPED_TRACE(name);
        const std::string prefix = std::string(".kelvane-") + host + "-";
        ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0);
        const std::string random = name.substr(prefix.size());
        EXPECT_EQ(random.size(), 16u + 4u);
        EXPECT_EQ(random.substr(16), ".tmp");
        EXPECT_TRUE(std::all_of(random.begin(), random.begin() + 16, [](char c) { return std::isxdigit(c) != 0; }));
        // The hyphen matters: the random part may hold the digits of the process id by chance, but
        // it contains no hyphen, so such a match cannot fail the test.
        EXPECT_EQ(name.find(std::to_string(::getpid()) + "-"), std::string::npos);
    }
    EXPECT_NE(hidden[0], hidden[1]);
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(read_file_bytes(dir.file("a.png")), bytes_of("one"));
    EXPECT_EQ(read_file_bytes(dir.file("b.png")), bytes_of("two"));
}

// Only a privileged process may link a descriptor by AT_EMPTY_PATH; any
// other links it through /proc. Run as root, the test drops to another user
// for that path (run as anyone else, every test here takes it).
TEST(OutputFile, AProcessWithoutPrivilegesPlacesItsOutputsToo)
{
    TempDir dir;
    // Lets the unprivileged child create entries in a folder that belongs to the user running the
    // tests.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // Dropping root cannot be undone, so it happens in a child. The child leaves by _exit, which
    // runs neither the destructor of dir nor the rest of the test program.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since a process that has given up root by setuid may no longer
        // change it. Exit code 2 tells a failed drop from a failed placement, 1.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        OutputFile output = OutputFile::create(dir.path());
        const bool placed =
            output.is_open() && output.file().write("x", 1) && output.place_new("a.bmp") == place_status::placed;
        OutputFile second = OutputFile::create(dir.path());
        const bool refused = second.is_open() && second.place_new("a.bmp") == place_status::name_taken;
        ::_exit(placed && refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file_bytes(dir.file("a.bmp")), bytes_of("x"));
    if (::geteuid() == 0) {
        EXPECT_EQ(lstat_of(dir.file("a.bmp")).st_uid, 65534u);
    }
}

TEST(OutputFile, ReplaceGivesTheOldOwnerAndGroupBack)
{
    // Fails instead of skipping, so that a run without root cannot pass with this case untested.
    if (::geteuid() != 0)
        GTEST_FAIL() << "only root can make a file another user's: run the tests as root, as scripts/test.sh does";
    TempDir dir;
    const std::string old_path = dir.write("theirs.bmp", "old");
    ASSERT_EQ(::chown(old_path.c_str(), 65534, 65534), 0);
    OutputFile output = written(dir.path(), temporary_kind::unnamed, "new");
    ASSERT_EQ(output.replace("theirs.bmp"), place_status::placed);
    const struct stat info = lstat_of(old_path);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

// Run by another user, a replacement keeps the old group only where that
// user belongs to it; otherwise its group gets no more than everyone else
// had, so the old group's rights never pass to the runner's group.
TEST(OutputFile, ReplaceByAnotherUserKeepsTheGroupOnlyWhereItMayAndGrantsNoOneMore)
{
    if (::geteuid() != 0)
        GTEST_FAIL()
            << "only root can run a part of the test as another user: run the tests as root, as scripts/test.sh does";
    struct t_case {
        gid_t old_group;
        mode_t old_mode;
        // The group and mode expected afterwards. For 0675 the old group had 7 and others 5; the
        // runner's group gets only that 5, which gives 0655.
        gid_t new_group;
        mode_t new_mode;
    };
    // The runner is user 65534 of group 65534, also a member of group 100.
    const t_case cases[] = {
        {100, 0660, 100, 0660},  // its own group: kept with its rights
        {0, 0664, 65534, 0644},  // another group: only what others had
        {0, 0675, 65534, 0655},
        {0, 0600, 65534, 0600},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.old_group << ", mode " << std::oct << c.old_mode);
        TempDir dir;
        // Renaming over a file needs write permission on the folder, not on the file, so this is
        // what lets the child replace root's file even at mode 0600.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        const std::string old_path = dir.write("theirs.bmp", "old");
        ASSERT_EQ(::chown(old_path.c_str(), 0, c.old_group), 0);
        ASSERT_EQ(::chmod(old_path.c_str(), c.old_mode), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const gid_t groups[] = {100};
            // setgroups needs root, so it comes before the drop. It also removes the supplementary
            // groups inherited from root; membership of group 0 among them would spoil the rows
            // that expect that group to be lost.
            if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            OutputFile output = written(dir.path(), temporary_kind::unnamed, "new");
            ::_exit(output.replace("theirs.bmp") == place_status::placed ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(read_all(old_path), "new");
        const struct stat info = lstat_of(old_path);
        // An unprivileged process cannot give a file away, so the replacement belongs to the
        // runner in each row, whatever happens to the group.
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, c.new_group);
        EXPECT_EQ(info.st_mode & 07777, c.new_mode);
    }
}

}  // namespace

}  // namespace kelvane
