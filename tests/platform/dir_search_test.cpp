/*
 * Checks wildcard matching on plain strings, then folder searches on real files, folders and links
 * made in a temporary folder. find_files is tested first, for its order, its attributes and the
 * paths that give nothing. It then serves as the reference for find_files_each, which takes one
 * folder and many patterns and must return one list per pattern, in the order of the patterns.
 * names_of reduces results to names for readable comparisons, while same_entries compares the
 * remaining fields as well.
 */
#include "platform/dir_search.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

namespace {

// Keeps the order of the results, so comparing with a list of names checks the sorting too.
std::vector<std::string> names_of(const std::vector<platform::t_find_data>& found)
{
    std::vector<std::string> names;
    for (const auto& entry : found)
        names.push_back(entry.name);
    return names;
}

using Names = std::vector<std::string>;

TEST(WildcardMatch, FollowsStarAndQuestionMarkIgnoringAsciiCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A pattern has to cover the whole name, so "*.jpe" does not match "photo.jpeg". In
    // "a.tar.tar.gz" a star that stops at "a" lets ".tar" match, but ".gz" then meets the second
    // ".tar". The matcher has to go back and let the star take "a.tar".
    const Case cases[] = {
        {"*.jpg", "IMG_0001.JPG", true},
        {"*.jpg", "photo.jpeg", false},
        {"*.jpe", "photo.jpeg", false},
        {"*.JPEG", "a.jpeg", true},
        {"?.bmp", "a.bmp", true},
        {"?.bmp", "ab.bmp", false},
        {"?.bmp", ".bmp", false},
        {"*", ".hidden", true},
        {"a*b*c", "aXXbYYbZc", true},
        {"a*b*c", "aXXbYYbZ", false},
        {"*.*", "a.b.c", true},
        {"**x", "x", true},
        {"*.tar.gz", "a.tar.tar.gz", true},
        // "?" takes a whole character, so a two-byte UTF-8 letter matches it.
        {"?.png", "\xC3\xA9.png", true},
        {"??.png", "\xC3\xA9.png", false},
        // Folding is ASCII only: É and é differ.
        {"\xC3\x89.png", "\xC3\xA9.png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

TEST(FindFiles, MatchesIgnoringCaseAndSortsLikeNtfs)
{
    TempDir dir;
    for (const char* name : {"c.bmp", "B.bmp", "a.bmp", "IMG_0001.JPG", "x.png", "b.BMP"})
        dir.write(name, "12345");

    // Lists of several names need parentheses around them in these macros, because the
    // preprocessor splits arguments at commas inside braces.
    EXPECT_EQ(names_of(platform::find_files(dir.file("*.jpg"))), Names{"IMG_0001.JPG"});
    // Case-folded order; names equal but for case go by plain bytes.
    EXPECT_EQ(names_of(platform::find_files(dir.file("*.bmp"))), (Names{"a.bmp", "B.bmp", "b.BMP", "c.bmp"}));
    EXPECT_EQ(names_of(platform::find_files(dir.file("?.png"))), Names{"x.png"});
    EXPECT_TRUE(platform::find_files(dir.file("*.gif")).empty());
}

TEST(FindFiles, ListsDotFilesButNeverDotEntries)
{
    TempDir dir;
    dir.write(".hidden", "");
    dir.write("shown", "");
    auto found = platform::find_files(dir.file("*"));
    // An ASSERT, because the lines below index into the result and must not run when it is
    // shorter.
    ASSERT_EQ(names_of(found), (Names{".hidden", "shown"}));
    EXPECT_TRUE(found[0].hidden);
    EXPECT_FALSE(found[1].hidden);
    // The pattern would also fit "." and "..", so a count of one shows that they are left out.
    EXPECT_TRUE(platform::find_files(dir.file(".*")).size() == 1);
    EXPECT_TRUE(platform::find_files(dir.file(".")).empty());
    EXPECT_TRUE(platform::find_files(dir.file("..")).empty());
}

TEST(FindFiles, FillsSizeTimeAndAttributes)
{
    TempDir dir;
    std::string file = dir.write("data.bin", std::string(5000, 'x'));
    std::string locked = dir.write("locked.bin", "z");
    ASSERT_EQ(::mkdir(dir.file("pics.jpg").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    // The expected time is read back from the file itself, so the test does not depend on the
    // clock. It is compared in whole seconds.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);

    auto data = platform::find_files(dir.file("data.bin"));
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].size, 5000u);
    EXPECT_EQ(data[0].modified, info.st_mtim.tv_sec);
    EXPECT_FALSE(data[0].is_folder);
    EXPECT_FALSE(data[0].read_only);

    auto read_only = platform::find_files(dir.file("locked.*"));
    ASSERT_EQ(read_only.size(), 1u);
    EXPECT_TRUE(read_only[0].read_only);

    // A folder whose name matches is listed like a file, marked as a folder.
    auto folder = platform::find_files(dir.file("*.jpg"));
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_EQ(folder[0].name, "pics.jpg");
    EXPECT_TRUE(folder[0].is_folder);
}

TEST(FindFiles, FollowsSymlinksAndShowsDanglingOnesEmpty)
{
    TempDir dir;
    dir.write("target.png", std::string(300, 'p'));
    // A relative link target is resolved from the folder that holds the link, so this link reaches
    // the file written above whatever the working directory is.
    ASSERT_EQ(::symlink("target.png", dir.file("link.png").c_str()), 0);
    ASSERT_EQ(::symlink("missing.png", dir.file("dangling.png").c_str()), 0);
    auto found = platform::find_files(dir.file("*.png"));
    ASSERT_EQ(names_of(found), (Names{"dangling.png", "link.png", "target.png"}));
    // A link with no target is still listed, with size 0 and not with the length of its own target
    // text.
    EXPECT_EQ(found[0].size, 0u);
    EXPECT_FALSE(found[0].is_folder);
    // The size is that of the file behind the link, 300 bytes, and not of the link itself.
    EXPECT_EQ(found[1].size, 300u);
}

TEST(FindFiles, PlainNameIsLookedUpExactly)
{
    TempDir dir;
    dir.write("Photo.jpg", "1");
    EXPECT_EQ(names_of(platform::find_files(dir.file("Photo.jpg"))), Names{"Photo.jpg"});
    // Without wildcards the name is the name that an open would reach.
    EXPECT_TRUE(platform::find_files(dir.file("photo.jpg")).empty());
    // A folder's own path without a trailing slash finds the folder as an entry of its parent,
    // named by the part after the last slash.
    EXPECT_EQ(names_of(platform::find_files(dir.path())), Names{dir.path().substr(dir.path().rfind('/') + 1)});
}

TEST(FindFiles, GivesNothingForTrailingSlashMissingOrUnreadableFolder)
{
    TempDir dir;
    dir.write("a.bmp", "");
    EXPECT_TRUE(platform::find_files(dir.path() + "/").empty());
    EXPECT_TRUE(platform::find_files("/").empty());
    EXPECT_TRUE(platform::find_files(dir.file("missing/*.bmp")).empty());
    // Here a plain file stands where the folder should be.
    EXPECT_TRUE(platform::find_files(dir.file("a.bmp/*")).empty());
    // Permission bits do not stop root from reading a folder, so this part makes sense only for
    // other users.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0), 0);
        EXPECT_TRUE(platform::find_files(dir.file("*.bmp")).empty());
        // The access has to come back, or the temporary folder could not be emptied afterwards.
        // The check before it is an EXPECT so that a failure there still reaches this line.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    }
}

// Order counts, since entries are compared position by position. The size check comes first and
// keeps the index within both lists.
bool same_entries(const std::vector<platform::t_find_data>& a, const std::vector<platform::t_find_data>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].size != b[i].size || a[i].modified != b[i].modified ||
            a[i].is_folder != b[i].is_folder || a[i].read_only != b[i].read_only || a[i].hidden != b[i].hidden)
            return false;
    }
    return true;
}

// One pass over the folder gives, pattern by pattern, what a search per
// pattern gives: entries matched twice, plain names, dot entries, folders,
// dangling links and patterns reaching into a subfolder included.
TEST(FindFilesEach, GivesWhatOneSearchPerPatternGives)
{
    TempDir dir;
    for (const char* name : {"b.JPG", "a.jpg", "c.jpeg", ".hidden.jpg", "x.png", "Photo.jpg"})
        dir.write(name, std::string(7, 'x'));
    ASSERT_EQ(::mkdir(dir.file("pics.jpg").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    dir.write("sub/inner.png", "1");
    ASSERT_EQ(::symlink("missing.png", dir.file("dangling.png").c_str()), 0);
    ASSERT_EQ(::chmod(dir.file("a.jpg").c_str(), 0444), 0);

    const std::vector<std::string> patterns = {"*.jpg", "*.j*", "Photo.jpg", "photo.jpg", "*.gif", "",
                                               ".",     "..",   "*",         "sub/*.png", "?.png", "*.png"};
    const auto each = platform::find_files_each(dir.path(), patterns);
    ASSERT_EQ(each.size(), patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        SCOPED_TRACE(patterns[i]);
        const auto alone = platform::find_files(dir.path() + "/" + patterns[i]);
        EXPECT_TRUE(same_entries(each[i], alone))
            << ::testing::PrintToString(names_of(each[i])) << " vs " << ::testing::PrintToString(names_of(alone));
    }
    // Agreement between the two searches would not show a mistake they share, so two results are
    // also checked against fixed lists. "Photo.jpg" comes before "pics.jpg" because case is folded
    // and h sorts before i.
    EXPECT_EQ(names_of(each[0]), (Names{".hidden.jpg", "a.jpg", "b.JPG", "Photo.jpg", "pics.jpg"}));
    EXPECT_EQ(names_of(each[9]), Names{"inner.png"});

    const auto missing = platform::find_files_each(dir.file("missing"), patterns);
    // A missing folder still gives one list per pattern, each of them empty, so callers can index
    // by pattern.
    ASSERT_EQ(missing.size(), patterns.size());
    for (const auto& found : missing)
        EXPECT_TRUE(found.empty());
}

// A folder large enough that its lookups are spread over several
// processors lists what one search per pattern gives, sizes included.
TEST(FindFilesEach, ALargeFolderListsTheSameOverSeveralProcessors)
{
    TempDir dir;
    // Every third file is a PNG, which makes 1667 PNG and 3333 JPEG names. The sizes run from 0 to
    // 96 bytes and repeat, so an entry given its neighbour's size would show up in the comparison.
    for (int i = 0; i < 5000; ++i)
        dir.write("f" + std::to_string(i) + (i % 3 == 0 ? ".png" : ".jpg"),
                  std::string(static_cast<std::size_t>(i % 97), 'x'));
    const std::vector<std::string> patterns = {"*.jpg", "*1*.jpg", "*.png", "*.gif"};
    const auto each = platform::find_files_each(dir.path(), patterns);
    ASSERT_EQ(each.size(), patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        SCOPED_TRACE(patterns[i]);
        EXPECT_TRUE(same_entries(each[i], platform::find_files(dir.path() + "/" + patterns[i])));
    }
    // Each name ends in one of these two extensions, so together the lists must hold every file
    // once: 3333 + 1667.
    EXPECT_EQ(each[0].size() + each[2].size(), 5000u);
}

}  // namespace

}  // namespace kelvane
