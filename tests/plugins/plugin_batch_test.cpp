// kelvane-batch with no settings file lists and converts a folder with a
// file of every shipped format, through the plug-ins beside it.
#include "tests/plugins/dng_writer.h"
#include "tests/plugins/plugin_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace kelvane {

namespace {

// One small source picture is turned by outside tools into a file of each format, then
// kelvane-batch runs twice over that folder: first with --list, whose output must name each file,
// then as a conversion, whose BMP outputs must keep the picture's size. The steps share the stdout
// file, which each run overwrites, so it has to be read before the next run starts.
TEST(PluginBatch, ListsAndConvertsEveryShippedFormatWithoutSettings)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    std::filesystem::create_directory(dir.file("out"));
    write_ppm(dir.file("source.ppm"), source_picture(24, 16));
    const std::string source = quoted(dir.file("source.ppm"));
    const std::string png = quoted(dir.file("source.png"));
    run_tool("convert-im6.q16 " + source + " " + png);
    // Each command stops just where its output path belongs, because the loop below appends the
    // quoted path directly. That is why some end in a space, some in a redirection, and some in a
    // prefix such as TIFF: that has to touch the path.
    const std::pair<const char*, std::string> files[] = {
        {"a.heic", "heif-enc -q 80 " + png + " -o "},      {"b.avif", "heif-enc -A -p chroma=422 " + png + " -o "},
        {"c.webp", "cwebp -quiet " + png + " -o "},        {"d.tif", "convert-im6.q16 " + png + " TIFF:"},
        {"e.gif", "convert-im6.q16 " + png + " GIF:"},     {"f.jxl", "cjxl --quiet " + png + " "},
        {"g.ppm", "pnmtopnm -plain " + source + " > "},    {"h.pam", "pamtopam < " + source + " > "},
        {"i.tga", "convert-im6.q16 " + png + " TGA:"},     {"j.psd", "convert-im6.q16 " + png + " PSD:"},
        {"k.jp2", "opj_compress -n 3 -i " + png + " -o "},
    };
    for (const auto& [name, command] : files)
        run_tool(command + quoted(dir.file(std::string("in/") + name)));
    // LibRaw takes mosaics of 22 rows and more.
    DngContent dng;
    // The height of 22 differs from the 16 of the other files, so the size check at the end makes
    // an exception for l.
    dng.scene = source_picture(24, 22);
    ASSERT_TRUE(write_dng(dir.file("in/l.dng"), dng));

    // A settings file that does not exist: everything at its default.
    const std::string batch = "LANGUAGE= LC_ALL=C " + std::string(KELVANE_BINARY_DIR) +
                              "/batch/kelvane-batch --settings " + quoted(dir.file("none.ini")) + " ";
    // Both streams land in one file, so the exact comparison of the conversion's output also fails
    // on anything written to stderr.
    const std::string out = " > " + quoted(dir.file("stdout")) + " 2>&1";
    int status = std::system((batch + "--list " + quoted(dir.file("in")) + out).c_str());
    // std::system returns a wait status, not an exit code; WEXITSTATUS means something only once
    // WIFEXITED holds, hence the assertion first.
    ASSERT_TRUE(WIFEXITED(status)) << read_all(dir.file("stdout"));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_all(dir.file("stdout"));
    std::vector<std::string> listed;
    std::istringstream lines(read_all(dir.file("stdout")));
    // The name is what precedes the first tab. A line without a tab is kept whole, so a stray
    // message becomes an extra entry and fails the comparison.
    for (std::string line; std::getline(lines, line);)
        listed.push_back(line.substr(0, line.find('\t')));
    // Sorting keeps the test independent of the order in which the folder is listed.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a.heic", "b.avif", "c.webp", "d.tif", "e.gif", "f.jxl", "g.ppm",
                                                "h.pam", "i.tga", "j.psd", "k.jp2", "l.dng"}));

    status = std::system((batch + quoted(dir.file("in")) + " " + quoted(dir.file("out")) + out).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_all(dir.file("stdout"));
    EXPECT_EQ(read_all(dir.file("stdout")), "Input files  12\nOutput files  12\n");
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}) {
        // The default output is BMP; its header gives the size.
        const auto bytes = read_file_bytes(dir.file(std::string("out/") + name + ".bmp"));
        ASSERT_GE(bytes.size(), 26u) << name;
        // BMP stores width at byte 18 and height at byte 22, little-endian. Only the two low bytes
        // are joined, enough here: 24 is 0x18 and 0x00, giving 24 | 0 << 8. The size assertion
        // above keeps these reads inside the file.
        EXPECT_EQ(bytes[18] | bytes[19] << 8, 24) << name;
        EXPECT_EQ(bytes[22] | bytes[23] << 8, name == std::string("l") ? 22 : 16) << name;
    }
}

// heif.spi, jxl.spi and tiff.spi read through a part they load from beside
// themselves; copied into the user's folder without it, each passes its
// files on to the program's own, which reads them.
TEST(PluginBatch, ACopiedSpiWithoutItsReadingPartPassesItsFilesOn)
{
    TempDir dir;
    for (const char* folder : {"in", "out", "spi"})
        std::filesystem::create_directory(dir.file(folder));
    write_ppm(dir.file("source.ppm"), source_picture(24, 16));
    const std::string png = quoted(dir.file("source.png"));
    run_tool("convert-im6.q16 " + quoted(dir.file("source.ppm")) + " " + png);
    run_tool("heif-enc -q 80 " + png + " -o " + quoted(dir.file("in/a.heic")));
    run_tool("convert-im6.q16 " + png + " TIFF:" + quoted(dir.file("in/b.tif")));
    run_tool("cjxl --quiet " + png + " " + quoted(dir.file("in/c.jxl")));
    for (const char* name : {"heif.spi", "jxl.spi", "tiff.spi"})
        std::filesystem::copy_file(std::string(KELVANE_SHIPPED_PLUGIN_DIR) + "/" + name,
                                   dir.file(std::string("spi/") + name));
    const std::string command = "LANGUAGE= LC_ALL=C " + std::string(KELVANE_BINARY_DIR) +
                                "/batch/kelvane-batch --settings " + quoted(dir.file("none.ini")) +
                                " --set SPI=" + quoted(dir.file("spi")) + " " + quoted(dir.file("in")) + " " +
                                quoted(dir.file("out")) + " > " + quoted(dir.file("stdout")) + " 2>&1";
    // The whole wait status is compared: it is 0 only for a normal exit with code 0, so a signal
    // fails too.
    EXPECT_EQ(std::system(command.c_str()), 0) << read_all(dir.file("stdout"));
    EXPECT_EQ(read_all(dir.file("stdout")), "Input files  3\nOutput files  3\n");
}

// A clear picture from a plug-in: its own colour by default, the chosen
// transparency background with AlphaBG.
TEST(PluginBatch, ClearPixelsTakeTheBackgroundOnlyWhenOneIsChosen)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    // The quotes keep the shell from interpreting the parentheses. Every pixel is red at alpha 0,
    // so the result shows whether the stored colour or a background was used.
    run_tool("convert-im6.q16 -size 4x2 'xc:rgba(255,0,0,0)' PNG32:" + quoted(dir.file("clear.png")));
    // -exact keeps the colour under the clear alpha.
    run_tool("cwebp -quiet -lossless -exact " + quoted(dir.file("clear.png")) + " -o " +
             quoted(dir.file("in/clear.webp")));
    // The settings go into the command unquoted, so one string can carry several options.
    struct Case {
        const char* settings;
        std::vector<std::uint8_t> blue_green_red;
    };
    // Without settings the stored red is expected, 0, 0, 255 in BMP's blue, green, red order; with
    // AlphaColor 0000FF it is blue, 255, 0, 0.
    for (const Case& c : {Case{"", {0, 0, 255}}, Case{"--set AlphaBG=1 --set AlphaColor=0000FF", {255, 0, 0}}}) {
        // An empty settings string has the terminating zero as its first character, so the runs
        // write to out and out_bg and neither can pass on the other's output.
        const std::string out = dir.file(std::string("out") + (c.settings[0] ? "_bg" : ""));
        std::filesystem::create_directory(out);
        const std::string command = "LANGUAGE= LC_ALL=C " + std::string(KELVANE_BINARY_DIR) +
                                    "/batch/kelvane-batch --settings " + quoted(dir.file("none.ini")) + " " +
                                    c.settings + " " + quoted(dir.file("in")) + " " + quoted(out) + " > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << c.settings;
        const auto bmp = read_file_bytes(out + "/clear.bmp");
        // The first pixel follows 14 bytes of file header and 40 of info header, at bytes 54 to
        // 56, so 57 bytes are needed before the iterators below are valid. As the picture has one
        // colour, it does not matter which row is stored first.
        ASSERT_GE(bmp.size(), 57u) << c.settings;
        EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 54, bmp.begin() + 57), c.blue_green_red) << c.settings;
    }
}

}  // namespace

}  // namespace kelvane
