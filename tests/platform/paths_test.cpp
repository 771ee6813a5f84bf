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
    t_file_kind extension;
    const char* stripped;
    const char* last;
    const char* folder;
};

TEST(PathHelpers, NamesAndExtensions)
{
    const NameCase cases[] = {
        {"photo.JPEG", t_file_kind::jpeg, "photo", "photo.JPEG", ""},
        {"archive.tar.bmp", t_file_kind::bmp, "archive.tar", "archive.tar.bmp", ""},
        {"/my.folder/readme", t_file_kind::other, "/my", "readme", "/my.folder/"},
        {".bmp", t_file_kind::other, ".bmp", ".bmp", ""},
        {"/images/.png", t_file_kind::other, "/images/", ".png", "/images/"},
        {"photo.2003.jpg", t_file_kind::jpeg, "photo.2003", "photo.2003.jpg", ""},
        {".hidden", t_file_kind::other, ".hidden", ".hidden", ""},
        {"readme", t_file_kind::other, "readme", "readme", ""},
        {"x.jpe", t_file_kind::jpeg, "x", "x.jpe", ""},
        {"x.Png", t_file_kind::png, "x", "x.Png", ""},
        {"x.", t_file_kind::other, "x", "x.", ""},
        {"x.gif", t_file_kind::other, "x", "x.gif", ""},
        {"x.j\xC3\xA9g", t_file_kind::other, "x", "x.j\xC3\xA9g", ""},
        {"/images/cat.jpg", t_file_kind::jpeg, "/images/cat", "cat.jpg", "/images/"},
        {"/images/", t_file_kind::other, "/images/", "", "/images/"},
        {"", t_file_kind::other, "", "clip", ""},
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
    EXPECT_EQ(extension_kind("a.\x95\x5C"), t_file_kind::other);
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
