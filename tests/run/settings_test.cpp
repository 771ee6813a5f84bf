/*
 * Checks how settings travel between an ini file and the records of a session. Text is written to
 * a temporary folder, load_settings fills the settings and window records from it,
 * window_save_settings writes the session back, and the result is read again either as raw text or
 * through the loaders. Folder boxes take a separate way in, through load_folder_settings, while
 * set_setting changes one key without a file. Several tests load before they save, because a save
 * writes what the session holds at that moment. The last part covers two rules without settings
 * records: which folder to start in and where the ini file lives.
 */
#include "run/settings_file.h"
#include "records/settings_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace kelvane {

namespace {

// key=value lines of the file, in file order, sections included as "[Name]".
std::vector<std::string> lines_of(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(read_all(path));
    // getline drops the newline but keeps blank lines as empty strings, so a stray blank line
    // shows up in an exact comparison. Whether the last line ends in a newline cannot be seen
    // here.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Settings, FirstStartGivesTheDefaultsAndClosingWritesEveryKey)
{
    TempDir dir;
    TestSession t;
    t.settings.shrink_method = t_shrink_method::exact;  // must come back from the file
    // Nothing has written kelvane.ini yet, so the values checked below can only be the defaults
    // that loading puts in place.
    load_settings(dir.file("kelvane.ini"), t.settings, t.window);
    EXPECT_EQ(t.settings.png_level, 6);
    EXPECT_EQ(t.settings.jpeg_quality, 75);
    EXPECT_EQ(t.settings.jpeg_sampling, 2);
    EXPECT_EQ(t.settings.shrink_method, t_shrink_method::quick);
    EXPECT_EQ(t.settings.name_digits, 1);
    EXPECT_EQ(t.settings.same_name_mode, t_same_name::another_name);
    EXPECT_EQ(t.settings.input_format, t_input_format::all);
    EXPECT_EQ(t.settings.output_format, t_output_format::bmp);
    EXPECT_EQ(t.settings.jpeg_markers, t_jpeg_markers::keep_all);
    EXPECT_EQ(t.settings.shrink_size, 0);
    EXPECT_EQ(t.window.no_end_message, 0);
    EXPECT_TRUE(t.settings.plugin_folder.empty());

    // The save takes Size from the text of the size box, not from settings.shrink_size, so the box
    // needs a value before the save.
    t.ui.size_text = "0";
    ASSERT_FALSE(window_save_settings(t.front, dir.file("kelvane.ini")).failed());
    // The list is the whole file in its written order. A new key must be added here at the place
    // where it is written, with its default.
    std::vector<std::string> expected = {"[Awin]",  "Top=0",   "IPSet=0", "OPSet=0", "EndMes=0",
                                         "ISPath=", "OSPath=", "ILPath=", "OLPath="};
    // All eight history slots are written even when the history is empty, giving IH0= up to IH7=;
    // the output history below does the same.
    for (int i = 0; i < 8; ++i)
        expected.push_back("IH" + std::to_string(i) + "=");
    for (int i = 0; i < 8; ++i)
        expected.push_back("OH" + std::to_string(i) + "=");
    for (const char* line : {"[SImg]",
                             "IFmt=0",
                             "OFmt=0",
                             "Comment=0",
                             "Sharp=0",
                             "Resize=0",
                             "Vertical=0",
                             "Size=0",
                             "Quick=1",
                             "Turn=0",
                             "TurnPos=0",
                             "Level=6",
                             "Interlace=0",
                             "PGray=0",
                             "PAlpha=0",
                             "Quality=75",
                             "Progressive=0",
                             "JGray=0",
                             "Sample=2",
                             "JMarker=0",
                             "WebPQuality=75",
                             "WebPLossless=0",
                             "WebPMethod=4",
                             "AVIFQuality=60",
                             "AVIFLossless=0",
                             "AVIFSpeed=6",
                             "AVIFSample=0",
                             "JXLQuality=90",
                             "JXLLossless=0",
                             "JXLEffort=7",
                             "SetName=0",
                             "PNum=1",
                             "SNum=0",
                             "Save=2",
                             "Threads=0",
                             "ExifTurn=1",
                             "ToSRGB=1",
                             "KeepExif=0",
                             "DropGPS=0",
                             "AlphaBG=0",
                             "AlphaColor=FFFFFF",
                             "RawPreview=0",
                             "BoxHeight=0",
                             "NamePattern=",
                             "Trim=0",
                             "PixPerByte=4096",
                             "Frames=0",
                             "[Path]",
                             "SPI="})
        expected.push_back(line);
    // Comparing whole vectors also catches extra, repeated or reordered lines, which a search for
    // single keys would miss.
    EXPECT_EQ(lines_of(dir.file("kelvane.ini")), expected);
}

TEST(Settings, StoredValuesAreReadWithOffsetsAndEightBitFields)
{
    TempDir dir;
    // Section and key names are in lower case on purpose: [awin] and top must still be found. The
    // numbers cover loose forms too: 3x reads as 3, a space before 42 is skipped, and +2 reads as
    // 2.
    std::string path = dir.write("k.ini", "[awin]\ntop=1\nEndMes=1\n[SImg]\nIFmt=2\nOFmt=3\nJMarker=1\n"
                                          "Quality=300\nSize=-5\nLevel=abc\nPNum=3x\nSNum= 42\nTurnPos=+2\n"
                                          "Save=99999999999\n[Path]\nSPI=/opt/plugins\n");
    TestSession t;
    load_settings(path, t.settings, t.window);
    EXPECT_EQ(t.window.always_on_top, 1);
    EXPECT_EQ(t.window.no_end_message, 1);
    // The stored number selects the enum value: IFmt=0 stands for all formats and 2 for PNG, while
    // OFmt counts on its own from 0 for BMP to 3 for jpeg_transform.
    EXPECT_EQ(t.settings.input_format, t_input_format::png);
    EXPECT_EQ(t.settings.output_format, t_output_format::jpeg_transform);
    EXPECT_EQ(t.settings.jpeg_markers, t_jpeg_markers::keep_comments);
    EXPECT_EQ(t.settings.jpeg_quality, 44);  // 300 keeps its low 8 bits
    // Size is not cut to 8 bits and keeps its sign on loading; only the save below turns a
    // negative size into 0.
    EXPECT_EQ(t.settings.shrink_size, -5);
    EXPECT_EQ(t.settings.png_level, 6);  // no digits: the default
    EXPECT_EQ(t.settings.name_digits, 3);
    EXPECT_EQ(t.settings.name_start, 42);
    EXPECT_EQ(t.settings.rotation, t_rotation::right90);
    EXPECT_EQ(t.settings.plugin_folder, "/opt/plugins");

    t.ui.size_text = "-5";
    ASSERT_FALSE(window_save_settings(t.front, path).failed());
    std::string text = read_all(path);
    // The newline in each searched text marks the end of the value; without it, IFmt=2 would also
    // be found in IFmt=20.
    EXPECT_NE(text.find("IFmt=2\n"), std::string::npos);
    EXPECT_NE(text.find("OFmt=3\n"), std::string::npos);
    EXPECT_NE(text.find("JMarker=1\n"), std::string::npos);
    // The save writes the value as loaded, 300 - 256 = 44, so the 300 in the file is replaced.
    EXPECT_NE(text.find("Quality=44\n"), std::string::npos);
    // The size rule ran before Resize and Size were written.
    EXPECT_NE(text.find("Size=0\n"), std::string::npos);
    EXPECT_NE(text.find("Resize=0\n"), std::string::npos);
}

// Values the file may hold but the window never writes: those with a
// reading are read so (an 8-bit field's low bits), those without are
// refused with their key and give the key's default, at either end of
// their range.
TEST(Settings, ValuesWithoutAReadingAreRefusedNamingTheirKey)
{
    struct Case {
        const char* line;
        // The detail shows the value after any narrowing, not the text of the file: TurnPos=-1
        // keeps its low 8 bits and is named as TurnPos=255. SNum is not narrowed, so SNum=-5 is
        // named as it stands.
        const char* refused;  // the detail of the refusal, or "" when read
    };
    const Case cases[] = {
        {"TurnPos=6", "TurnPos=6"},
        {"TurnPos=2", ""},
        {"TurnPos=258", ""},  // its low 8 bits: 2
        {"TurnPos=-1", "TurnPos=255"},
        {"Level=12", "Level=12"},
        {"Level=0", ""},
        {"Level=9", ""},
        {"Sample=9", ""},  // as the window shows it: 1:1
        {"Sample=0", ""},
        {"SNum=2147483646", "SNum=2147483646"},
        {"SNum=1000000000", "SNum=1000000000"},
        {"SNum=999999999", ""},
        {"SNum=-5", "SNum=-5"},
        {"Quality=0", ""},  // the library's nearest quality, 1
        {"Save=7", ""},  // no conversion chosen
    };
    // Every key without a reading gives its default; the first is named.
    {
        TempDir dir;
        TestSession t;
        const t_failure failure =
            load_settings(dir.write("k.ini", "[SImg]\nLevel=10\nTurnPos=3\nSNum=-1\nSample=2\n"), t.settings, t.window);
        // Level comes before TurnPos in this file, yet TurnPos is named: the first refusal does
        // not follow the order of the file. It agrees with the order in which a save writes the
        // keys, where TurnPos precedes Level.
        EXPECT_EQ(failure.detail, "TurnPos=3");
        EXPECT_EQ(t.settings.png_level, 6);
        EXPECT_EQ(t.settings.name_start, 0);
        EXPECT_EQ(t.settings.jpeg_sampling, 2);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new folder and session for each case keep one case's value from passing as the result
        // of the next.
        TempDir dir;
        const std::string path = dir.write("k.ini", std::string("[SImg]\n") + c.line + "\n");
        TestSession t;
        const t_failure failure = load_settings(path, t.settings, t.window);
        if (*c.refused == '\0') {
            EXPECT_FALSE(failure.failed()) << failure_text(failure);
            // Both Sample cases, 9 and 0, are expected to load as 1.
            if (std::string(c.line).starts_with("Sample")) {
                EXPECT_EQ(t.settings.jpeg_sampling, 1);
            }
            continue;
        }
        EXPECT_EQ(failure.reason, failure_reason::setting_out_of_range);
        EXPECT_EQ(failure.detail, c.refused);
        // Takes the part before the equals sign, so TurnPos=6 gives TurnPos, the name to look up
        // in the key table.
        const std::string key = std::string(c.line).substr(0, std::string(c.line).find('='));
        const t_setting_key* entry = find_setting_key(key);
        ASSERT_NE(entry, nullptr);
        // stored_value gives the setting as its file text, so one comparison serves every refused
        // key without naming its field; for Level=12 the text must be 6.
        EXPECT_EQ(stored_value(*entry, t.settings, t.window), std::to_string(entry->default_value));
    }
}

TEST(Settings, SavingKeepsUnknownLinesAndWritesFolderBoxes)
{
    TempDir dir;
    // Holds three things a save must not drop: a comment line, a section it does not know, and an
    // unknown key inside a section it does write.
    std::string path = dir.write("k.ini", "; my notes\n[Other]\nx=1\n[SImg]\nMine=7\nLevel=9\n");
    TestSession t;
    // Loading first brings Level=9 into the session; without it the save would write the session's
    // own Level over the one in the file.
    load_settings(path, t.settings, t.window);
    t.ui.input_history = {"/a", "/b", "/c"};
    t.ui.output_history = {"/out"};
    t.ui.input_folder_text = "/a";
    t.ui.start_output_text = "/given";
    t.ui.size_text = "640";
    t.settings.shrink_on = 1;
    t.ui.digits = 4;
    t.ui.start_number = 12;
    ASSERT_FALSE(window_save_settings(t.front, path).failed());

    auto lines = lines_of(path);
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_EQ(lines[0], "; my notes");
    EXPECT_TRUE(has("x=1"));
    EXPECT_TRUE(has("Mine=7"));
    EXPECT_TRUE(has("Level=9"));
    // Three folders fill slots 0 to 2, and the remaining slots are still written, with empty
    // values.
    EXPECT_TRUE(has("IH0=/a") && has("IH1=/b") && has("IH2=/c") && has("IH3=") && has("IH7="));
    EXPECT_TRUE(has("OH0=/out") && has("OH1="));
    EXPECT_TRUE(has("ILPath=/a") && has("OSPath=/given"));
    EXPECT_TRUE(has("Size=640") && has("Resize=1"));
    EXPECT_TRUE(has("PNum=4") && has("SNum=12"));

    // Only the three stored folders come back.
    auto folders = load_folder_settings(path);
    EXPECT_EQ(folders.input_history[2], "/c");
    EXPECT_EQ(folders.input_history[3], "");
    EXPECT_EQ(folders.last_input, "/a");
    EXPECT_EQ(folders.start_output, "/given");
}

TEST(Settings, FolderTextsLongerThan260BytesSurviveAClose)
{
    // Path texts reach PATH_MAX - 1 bytes; a cut one names another folder.
    TempDir dir;
    // deep is 313 bytes: 8 for the first part, where each of the two characters takes 3 bytes in
    // UTF-8, then 300 and 5. longest is 1 + 4094 = 4095 bytes, the limit itself.
    const std::string deep = "/写真/" + std::string(300, 'd') + "/2003";
    const std::string longest = "/" + std::string(4094, 'x');
    std::string path =
        dir.write("k.ini", "[Awin]\nIH0=" + deep + "\nOLPath=" + longest + "\n[Path]\nSPI=" + deep + "\n");
    TestSession t;
    load_settings(path, t.settings, t.window);
    EXPECT_EQ(t.settings.plugin_folder, deep);
    auto folders = load_folder_settings(path);
    EXPECT_EQ(folders.input_history[0], deep);
    EXPECT_EQ(folders.last_output, longest);

    t.ui.input_history = {deep};
    t.ui.input_folder_text = deep;
    t.ui.output_folder_text = longest + "yy";  // beyond PATH_MAX - 1 bytes
    t.ui.start_input_text = deep;
    ASSERT_FALSE(window_save_settings(t.front, path).failed());
    folders = load_folder_settings(path);
    EXPECT_EQ(folders.input_history[0], deep);
    EXPECT_EQ(folders.last_input, deep);
    EXPECT_EQ(folders.start_input, deep);
    // The box held 4097 bytes; what comes back is its first 4095.
    EXPECT_EQ(folders.last_output, longest);
    load_settings(path, t.settings, t.window);
    EXPECT_EQ(t.settings.plugin_folder, deep);

    EXPECT_TRUE(set_setting(t.settings, t.window, "SPI", deep));
    EXPECT_EQ(t.settings.plugin_folder, deep);
}

TEST(Settings, StartUpFolderFollowsItsMode)
{
    EXPECT_EQ(start_up_folder(0, "/last", "/given"), "");
    EXPECT_EQ(start_up_folder(1, "/last", "/given"), "/last");
    EXPECT_EQ(start_up_folder(2, "/last", "/given"), "/given");
    // A mode outside 0 to 2 acts like 0 and gives no folder.
    EXPECT_EQ(start_up_folder(7, "/last", "/given"), "");
}

TEST(Settings, SettingsPathRule)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("locked"));
    // Read and execute without write: the folder can be entered, but no ini file can be created in
    // it, which forces the fallback to the config folder.
    std::filesystem::permissions(dir.file("locked"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::string config = dir.file("config");
    struct Case {
        std::string program;
        std::string expected;
    };
    // The ini file sits beside the program with the extension replaced, so conv.exe gives
    // conv.ini. A leading dot does not start an extension, so .hidden gets .ini appended.
    std::vector<Case> cases = {
        {dir.file("kelvane"), dir.file("kelvane.ini")},
        {dir.file("conv.exe"), dir.file("conv.ini")},
        {dir.file("my.tools.d/x"), config + "/kelvane/kelvane.ini"},  // folder missing: not writable
        {dir.file("odd.ini"), config + "/kelvane/kelvane.ini"},  // never the program's own file
        {dir.file(".hidden"), dir.file(".hidden.ini")},
        {"", config + "/kelvane/kelvane.ini"},
    };
    // root may write anywhere, so the read-only folder case only holds for users.
    if (geteuid() != 0)
        cases.push_back({dir.file("locked/kelvane"), config + "/kelvane/kelvane.ini"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(make_settings_path(c.program, config), c.expected);
    }
    // With neither a program path nor a config folder there is no place for the file, and the path
    // is empty.
    EXPECT_EQ(make_settings_path("", ""), "");
}

TEST(Settings, SingleKeyOverridesReadLikeTheFile)
{
    TestSession t;
    EXPECT_TRUE(set_setting(t.settings, t.window, "ofmt", "1"));
    EXPECT_EQ(t.settings.output_format, t_output_format::png);
    EXPECT_TRUE(set_setting(t.settings, t.window, "Quality", "300"));
    EXPECT_EQ(t.settings.jpeg_quality, 44);
    // True means that the key is known, not that the value could be read: junk has no digits, so
    // Level gets its default.
    EXPECT_TRUE(set_setting(t.settings, t.window, "Level", "junk"));
    EXPECT_EQ(t.settings.png_level, 6);
    EXPECT_TRUE(set_setting(t.settings, t.window, "EndMes", "1"));
    EXPECT_EQ(t.window.no_end_message, 1);
    EXPECT_TRUE(set_setting(t.settings, t.window, "SPI", "/p"));
    EXPECT_EQ(t.settings.plugin_folder, "/p");
    EXPECT_FALSE(set_setting(t.settings, t.window, "Colour", "1"));
    // IH0 is a key of the file, but the folder boxes are not settings that can be overridden one
    // by one, so it is refused like an unknown name.
    EXPECT_FALSE(set_setting(t.settings, t.window, "IH0", "/x"));
}

}  // namespace

}  // namespace kelvane
