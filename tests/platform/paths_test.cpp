#include "formats/extension_kind.h"
#include "platform/paths.h"
#include "platform/lead_byte.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

struct NameCase {
    const char* text;
    int extension;
    const char* stripped;
    const char* last;
    const char* folder;
};

TEST(PathHelpers, NamesAndExtensions)
{
    const NameCase cases[] = {
        {"photo.JPEG", 1003, "photo", "photo.JPEG", ""},
        {"archive.tar.bmp", 1001, "archive.tar", "archive.tar.bmp", ""},
        {"/my.folder/readme", 0, "/my", "readme", "/my.folder/"},
        {".bmp", 0, ".bmp", ".bmp", ""},
        {"/images/.png", 0, "/images/", ".png", "/images/"},
        {"photo.2003.jpg", 1003, "photo.2003", "photo.2003.jpg", ""},
        {".hidden", 0, ".hidden", ".hidden", ""},
        {"readme", 0, "readme", "readme", ""},
        {"x.jpe", 1003, "x", "x.jpe", ""},
        {"x.Png", 1002, "x", "x.Png", ""},
        {"x.", 0, "x", "x.", ""},
        {"x.gif", 0, "x", "x.gif", ""},
        {"x.j\xC3\xA9g", 0, "x", "x.j\xC3\xA9g", ""},
        {"/images/cat.jpg", 1003, "/images/cat", "cat.jpg", "/images/"},
        {"/images/", 0, "/images/", "", "/images/"},
        {"", 0, "", "clip", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(extension_kind(c.text), c.extension);
        EXPECT_EQ(strip_extension(c.text), c.stripped);
        EXPECT_EQ(last_component(c.text), c.last);
        EXPECT_EQ(directory_part(c.text), c.folder);
    }
}

TEST(PathHelpers, ShiftJisNamesAreNotSplitInsideACharacter)
{
    platform::set_current_encoding(platform::text_encoding::cp932);
    // 0x95 0x5C is one character whose trail byte is the code of a backslash;
    // an extension holding a double-byte character names no image format.
    EXPECT_EQ(last_component("/in/\x95\x5C.jpg"), "\x95\x5C.jpg");
    EXPECT_EQ(extension_kind("a.\x95\x5C"), 0);
    platform::set_current_encoding(platform::text_encoding::locale);
}

TEST(PathHelpers, PathKindAndExistence)
{
    TempDir dir;
    std::string file = dir.write("a.bmp", "BM");
    std::filesystem::create_directory(dir.file("sub.bmp"));
    std::filesystem::create_symlink(dir.file("missing"), dir.file("dangling"));

    EXPECT_EQ(path_kind("/"), platform::path_type::folder);
    EXPECT_EQ(path_kind(dir.path()), platform::path_type::folder);
    EXPECT_EQ(path_kind(dir.path() + "/"), platform::path_type::folder);  // a folder text may end with "/"
    EXPECT_EQ(path_kind(file), platform::path_type::file);
    EXPECT_EQ(path_kind(file + "/"), platform::path_type::none);
    EXPECT_EQ(path_kind(dir.file("none")), platform::path_type::none);
    EXPECT_EQ(path_kind(""), platform::path_type::none);
    EXPECT_EQ(path_kind(dir.file("*.bmp")), platform::path_type::file);  // the first match, a.bmp, is a file
    EXPECT_EQ(path_kind(dir.file("s*")), platform::path_type::folder);
    EXPECT_EQ(path_kind(dir.file("*.gif")), platform::path_type::none);
    // Linux names may hold "?" and "*": a text that names an entry is that
    // entry, even when another match ("x!", a folder) sorts first.
    dir.write("x?", "BM");
    std::filesystem::create_directory(dir.file("x!"));
    EXPECT_EQ(path_kind(dir.file("x?")), platform::path_type::file);
    EXPECT_EQ(path_kind(dir.file("x*")), platform::path_type::folder);  // no such name: the first match
    EXPECT_EQ(path_kind(dir.file("x?/")), platform::path_type::none);

    EXPECT_TRUE(path_exists(file));
    EXPECT_TRUE(path_exists(dir.file("sub.bmp")));
    EXPECT_TRUE(path_exists(dir.file("dangling")));  // a name taken by anything is taken
    EXPECT_FALSE(path_exists(dir.file("none")));
    EXPECT_FALSE(path_exists(""));
}

}  // namespace

}  // namespace kelvane
