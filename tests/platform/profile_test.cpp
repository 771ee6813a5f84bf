#include "platform/paths.h"
#include "platform/profile.h"

#include "tests/support/recording_system_calls.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace kelvane {

namespace {

std::string text_of(const std::string& path)
{
    // The bytes are taken over unchanged, so the comparisons also see which line ends were
    // written.
    auto bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Saves the profile into a fresh file and gives back its text.
std::string saved_text(const platform::Profile& profile)
{
    TempDir dir;
    EXPECT_TRUE(profile.save(dir.file("k.ini")).placed());
    return text_of(dir.file("k.ini"));
}

platform::Profile profile_from(const TempDir& dir, const std::string& text)
{
    // Each call with the same folder uses the same in.ini, so a loop over cases loads one text
    // after the other from one name.
    return platform::Profile::load(dir.write("in.ini", text));
}

TEST(Profile, LooksUpSectionsAndKeysIgnoringCaseAndBlanks)
{
    TempDir dir;
    auto profile = profile_from(dir, "; settings\r\n"
                                     "[AWIN]\r\n"
                                     "  top = 1  \r\n"
                                     "ISPath=/home/u/写真 \r\n"
                                     "[ SImg ]\r\n"
                                     "Quality=90\r\n"
                                     "; Level=3\r\n");
    // The line is "  top = 1  " under [AWIN]: the case of both names differs, and the blanks
    // around key and value are dropped.
    EXPECT_EQ(profile.get_int("Awin", "Top", 0), 1);
    EXPECT_EQ(profile.get_string("awin", "ispath", "", path_text_limit), "/home/u/写真");
    EXPECT_EQ(profile.get_int("SImg", "QUALITY", 75), 90);
    // Comments are no keys; keys of other sections are not seen.
    EXPECT_EQ(profile.get_int("SImg", "Level", 6), 6);
    // Top exists, but only under [AWIN], so the default 7 comes back.
    EXPECT_EQ(profile.get_int("SImg", "Top", 7), 7);
    EXPECT_EQ(profile.get_string("Path", "SPI", "none", path_text_limit), "none");
}

TEST(Profile, ReadsIntegersLikeTheWindowsFunction)
{
    struct Case {
        const char* stored;
        int expected;
    };
    // Default 99 marks "no number". Numbers too large for 32 bits wrap.
    const Case cases[] = {{"12", 12},
                          {"-3", -3},
                          {"+7", 7},
                          {"12abc", 12},
                          {"abc", 99},
                          {"", 99},
                          {" 42", 42},
                          {"-", 99},
                          {"- 3", 99},
                          {"4294967297", 1},
                          {"2147483648", -2147483647 - 1},
                          {"-2147483648", -2147483647 - 1},
                          {"300", 300},
                          {"0x10", 0},
                          {"007", 7}};
    TempDir dir;
    for (const Case& c : cases) {
        auto profile = profile_from(dir, std::string("[S]\nK=") + c.stored + "\n");
        EXPECT_EQ(profile.get_int("S", "K", 99), c.expected) << '"' << c.stored << '"';
    }
    EXPECT_EQ(platform::Profile{}.get_int("S", "K", -5), -5);
}

TEST(Profile, GetStringGivesAtMostTheMaximumLength)
{
    TempDir dir;
    const std::string long_value(300, 'v');
    auto profile = profile_from(dir, "[Path]\nSPI=" + long_value + "\n");
    EXPECT_EQ(profile.get_string("Path", "SPI", "", 260), std::string(260, 'v'));
    EXPECT_EQ(profile.get_string("Path", "SPI", "", 10), std::string(10, 'v'));
    // The limit holds for the default as well: 300 characters are cut to 260.
    EXPECT_EQ(profile.get_string("Path", "none", long_value, 260), std::string(260, 'v'));
}

TEST(Profile, WritesInPlaceAtTheEndOfTheSectionOrInANewSection)
{
    TempDir dir;
    auto profile = profile_from(dir, "; kept comment\r\n"
                                     "[Awin]\r\n"
                                     "top=0\r\n"
                                     "Other=keep me\r\n"
                                     "\r\n"
                                     "; about SImg\r\n"
                                     "[SImg]\r\n"
                                     "Level=6\r\n"
                                     "[Unknown]\r\n"
                                     "x=y\r\n");
    // An existing key keeps its place and its spelling in the file: the line becomes "top=1", not
    // "Top=1".
    profile.set_string("AWIN", "Top", "1");
    // A new key goes after the last key of its section, ahead of the blank line and the comment
    // that introduces [SImg].
    profile.set_string("Awin", "EndMes", "1");
    profile.set_string("simg", "Quality", "75");
    profile.set_string("Path", "SPI", "/opt/spi");
    // The first call appended [Path] to the end; the second must find that section and change its
    // line instead of adding another.
    profile.set_string("Path", "SPI", "/opt/spi2");
    EXPECT_EQ(saved_text(profile), "; kept comment\n"
                                   "[Awin]\n"
                                   "top=1\n"
                                   "Other=keep me\n"
                                   "EndMes=1\n"
                                   "\n"
                                   "; about SImg\n"
                                   "[SImg]\n"
                                   "Level=6\n"
                                   "Quality=75\n"
                                   "[Unknown]\n"
                                   "x=y\n"
                                   "[Path]\n"
                                   "SPI=/opt/spi2\n");
    EXPECT_EQ(profile.get_string("path", "spi", "", path_text_limit), "/opt/spi2");
}

TEST(Profile, KeysOfAnEmptyProfileStandInTheOrderOfWriting)
{
    platform::Profile profile;
    profile.set_string("Awin", "Top", "0");
    profile.set_string("Awin", "ISPath", "");
    profile.set_string("SImg", "IFmt", "2");
    // [SImg] was opened in between, yet the key still joins the first section.
    profile.set_string("Awin", "IH0", "/a");
    EXPECT_EQ(saved_text(profile), "[Awin]\nTop=0\nISPath=\nIH0=/a\n[SImg]\nIFmt=2\n");
    // A key stored with an empty value counts as present, so the default is not used.
    EXPECT_EQ(profile.get_string("Awin", "ISPath", "default", path_text_limit), "");
}

TEST(Profile, AValueNeverAddsLines)
{
    platform::Profile profile;
    // The value is cut at its first line break. Written whole, it would open a section [SImg] and
    // set Quality to 1 at the next load.
    profile.set_string("Awin", "ILPath", "/tmp/odd\n[SImg]\nQuality=1");
    EXPECT_EQ(saved_text(profile), "[Awin]\nILPath=/tmp/odd\n");
    EXPECT_EQ(profile.get_int("SImg", "Quality", 75), 75);
}

// Whatever a value read holds survives writing it back: no line break can
// be inside one, also not a lone CR.
TEST(Profile, LinesEndAtLfCrLfOrALoneCr)
{
    TempDir dir;
    // Mixes all three line ends. The CR LF after Level=2 counts as one end, so no blank line
    // appears in the saved text.
    auto profile = profile_from(dir, "[SImg]\rQuality=5\rLevel=2\r\n[Path]\nSPI=/p\rx=1\n");
    EXPECT_EQ(profile.get_int("SImg", "Quality", 0), 5);
    EXPECT_EQ(profile.get_int("SImg", "Level", 0), 2);
    EXPECT_EQ(profile.get_string("Path", "SPI", "", 100), "/p");
    EXPECT_EQ(profile.get_int("Path", "x", 0), 1);
    profile.set_string("Path", "SPI", profile.get_string("Path", "SPI", "", 100));
    EXPECT_EQ(saved_text(profile), "[SImg]\nQuality=5\nLevel=2\n[Path]\nSPI=/p\nx=1\n");
}

TEST(Profile, SaveCreatesOrReplacesTheFileAndLeavesNothingElse)
{
    TempDir dir;
    const std::string path = dir.file("kelvane.ini");
    platform::Profile profile = platform::Profile::load(path);  // missing: empty
    profile.set_string("SImg", "Level", "9");
    ASSERT_TRUE(profile.save(path).placed());
    EXPECT_EQ(text_of(path), "[SImg]\nLevel=9\n");

    // This round saves over an existing file, where the first one created it.
    auto reloaded = platform::Profile::load(path);
    reloaded.set_string("SImg", "Level", "1");
    ASSERT_TRUE(reloaded.save(path).placed());
    EXPECT_EQ(text_of(path), "[SImg]\nLevel=1\n");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"kelvane.ini"});

    // The missing folder is not created; the save just reports that nothing was placed.
    EXPECT_FALSE(reloaded.save(dir.file("missing/kelvane.ini")).placed());
    ASSERT_EQ(::mkdir(dir.file("folder.ini").c_str(), 0755), 0);
    EXPECT_EQ(reloaded.save(dir.file("folder.ini")).status, platform::place_status::not_regular);
    // Neither failed save may leave a temporary file behind.
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"folder.ini", "kelvane.ini"}));
}

// The settings file reaches the disk as an output does: its data before
// it takes the name, the folder's entry after; a failed sync leaves the
// old settings.
TEST(Profile, SavedSettingsReachTheDiskBeforeTheyCount)
{
    TempDir dir;
    const std::string path = dir.write("kelvane.ini", "[SImg]\nLevel=1\n");
    platform::Profile profile = platform::Profile::load(path);
    profile.set_string("SImg", "Level", "9");
    {
        RecordingSystemCalls calls;
        calls.file_sync_error = EIO;
        EXPECT_EQ(profile.save(path).error, EIO);
    }
    EXPECT_EQ(text_of(path), "[SImg]\nLevel=1\n");
    RecordingSystemCalls calls;
    ASSERT_TRUE(profile.save(path).placed());
    EXPECT_EQ(text_of(path), "[SImg]\nLevel=9\n");
    std::vector<t_recorded_call> seen = calls.calls();
    std::erase_if(seen, [](const t_recorded_call& call) { return call.kind == t_call_kind::link; });
    const std::vector<t_recorded_call> expected = {
        {t_call_kind::sync_file, inode_of(path), {}},
        {t_call_kind::rename, 0, "kelvane.ini"},
        {t_call_kind::sync_folder, inode_of(dir.path()), {}},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace

}  // namespace kelvane
