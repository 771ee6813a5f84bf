// Plug-in formats in the run: the listing under the filters "すべて" and
// "プラグイン", the load step, and kelvane-batch converting a plug-in file.
#include "records/settings.h"
#include "run/folder_list.h"
#include "run/run.h"
#include "formats/spi.h"
#include "tests/formats/spi_fixture.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/test_session.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace kelvane {

namespace {

using names = std::vector<std::string>;

// The first tab-separated field of every line.
names first_fields(const std::string& text)
{
    names fields;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline ends with the text; `at` then passes the size and the loop
        // stops.
        if (end == std::string::npos)
            end = text.size();
        // A tab past the line's end belongs to a later line, and npos is larger than any end, so
        // such a line is taken whole. "a\nb\t1\n" gives "a" (tab at 3, end at 1), then "b" (tab at
        // 3, end at 5).
        fields.push_back(text.substr(at, text.find('\t', at) < end ? text.find('\t', at) - at : end - at));
        at = end + 1;
    }
    return fields;
}

// Gives each test three plug-ins, five input files and a session that has already scanned the
// plug-ins. Only a.kvx and b.bmp hold image content; the other three are plain text, there for the
// listing or for a failure.
class SpiRun : public ::testing::Test {
protected:
    SpiRun()
    {
        std::filesystem::create_directory(input);
        // jpg_mag names *.jpg besides *.mag. JPEG is a built-in format too, so d.jpg must still be
        // listed only once.
        folder.add("kvx_reader");
        folder.add("pic");
        folder.add("jpg_mag");
        folder.dir.write("in/a.kvx", kvx_file(3, 2, 9));
        folder.dir.write("in/b.bmp", make_bmp24(2, 2, 1));
        // The capitals show that the patterns match without regard to case.
        folder.dir.write("in/c.PIC", "not read");
        folder.dir.write("in/d.jpg", "not a jpeg");
        folder.dir.write("in/e.txt", "text");
        test.settings.plugin_folder = folder.path();
        spi_scan(test.plugins, test.settings.plugin_folder);
    }

    // Declared before input, whose initialiser asks folder for the path; swapped, it would use
    // folder before it is built.
    PluginFolder folder;
    std::string input = folder.dir.file("in");
    TestSession test;
};

TEST_F(SpiRun, PluginPatternsAreListedUnderAllAndPluginFilters)
{
    // Each pattern's pass inserts at the top: *.mag, *.pic2, *.pic, *.kv1, *.kvx.
    struct Case {
        t_input_format filter;
        names rows;
    };
    // Under the all filter d.jpg and b.bmp stand below the plug-ins' files, so the built-in passes
    // come first. e.txt matches no pattern and is in none of the lists.
    for (const auto& c :
         {Case{t_input_format::plugin, {"c.PIC", "a.kvx"}},
          Case{t_input_format::all, {"c.PIC", "a.kvx", "d.jpg", "b.bmp"}}, Case{t_input_format::bmp, {"b.bmp"}}}) {
        test.settings.input_format = c.filter;
        window_list_folder(test.front, input);
        EXPECT_EQ(test.ui.names(), c.rows) << static_cast<int>(c.filter);
    }
    // Without a plug-in folder the plug-in filter lists nothing.
    test.settings.plugin_folder = folder.dir.file("missing");
    test.settings.input_format = t_input_format::plugin;
    window_list_folder(test.front, input);
    // The last case left b.bmp in the list, so the empty result also shows that a listing drops
    // the old rows.
    EXPECT_EQ(test.ui.names(), names{});
    EXPECT_EQ(test.ui.file_count_text, "0");
}

TEST_F(SpiRun, TheLoadStepUsesPluginsForOtherContent)
{
    struct Case {
        t_input_format filter;
        bool folder_set;
        bool loads;
    };
    // The file loads only when the filter admits plug-ins and a folder is set: the bmp filter
    // fails with the folder there, the plug-in filter without it.
    for (const auto& c : {Case{t_input_format::plugin, true, true}, Case{t_input_format::all, true, true},
                          Case{t_input_format::bmp, true, false}, Case{t_input_format::plugin, false, false}}) {
        test.settings.input_format = c.filter;
        // Only the folder's text changes; the names from the fixture's scan are not cleared here,
        // so an empty folder has to be enough to keep the plug-ins out.
        test.plugins.folder = c.folder_set ? folder.path() : "";
        test.run.failure_count = 0;
        EXPECT_EQ(!load_image_file(test.session.conversion(), input + "/a.kvx").failed(), c.loads)
            << static_cast<int>(c.filter) << " " << c.folder_set;
        if (c.loads) {
            EXPECT_EQ(test.image.width, 3);
            EXPECT_EQ(test.image.height, 2);
            EXPECT_EQ(test.image.bit_count, 24);
        }
    }
}

TEST_F(SpiRun, KelvaneBatchConvertsAPluginFileToBmp)
{
    const std::string output = folder.dir.file("out");
    std::filesystem::create_directory(output);
    auto batch = [&](const std::string& arguments) {
        // The locale is fixed because the output is compared word for word. The settings file is
        // named in the test's own folder.
        std::string command = "LANGUAGE= LC_ALL=C " + std::string(KELVANE_BINARY_DIR) +
                              "/batch/kelvane-batch --settings '" + folder.dir.file("kelvane.ini") +
                              "' --set 'SPI=" + folder.path() + "' " + arguments + " >'" + folder.dir.file("stdout") +
                              "' 2>&1";
        int status = std::system(command.c_str());
        auto out = read_file_bytes(folder.dir.file("stdout"));
        // The raw wait status: 0 is a normal exit with code 0, other codes need WEXITSTATUS.
        return std::make_pair(status, std::string(out.begin(), out.end()));
    };
    for (const auto& [filter, rows] :
         {std::pair{"0", names{"c.PIC", "a.kvx", "d.jpg", "b.bmp"}}, std::pair{"4", names{"c.PIC", "a.kvx"}}}) {
        auto [status, out] = batch("--set IFmt=" + std::string(filter) + " --list '" + input + "'");
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(first_fields(out), rows) << out;
    }
    // c.PIC is listed but no plug-in reads it.
    auto [status, out] = batch("--set IFmt=4 '" + input + "' '" + output + "'");
    // One failed file gives exit code 1, but a.kvx is still converted and counted as the one
    // output.
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_EQ(out, "Input files  2\nOutput files  1\nc.PIC: unknown image format\n");
    EXPECT_EQ(read_file_bytes(output + "/a.bmp"), make_bmp24(3, 2, 9));
}

// Plug-ins run inside the program: one that crashes ends kelvane-batch, but
// the last line on standard error names the plug-in and the file.
TEST_F(SpiRun, APluginThatCrashesIsNamedBeforeTheProgramEnds)
{
    // Added after the fixture's scan and loaded by the child process, so the crash does not take
    // the test program down.
    const std::string plugin = folder.add("crashing");
    const std::string crashing = folder.dir.write("in/z.crash", "CRSH and nothing readable");
    const std::string output = folder.dir.file("out");
    std::filesystem::create_directory(output);
    std::string command = std::string(KELVANE_BINARY_DIR) + "/batch/kelvane-batch --settings '" +
                          folder.dir.file("kelvane.ini") + "' --set 'SPI=" + folder.path() + "' '" + input + "' '" +
                          output + "' >'" + folder.dir.file("stdout") + "' 2>'" + folder.dir.file("stderr") + "'";
    int status = std::system(command.c_str());
    auto err = read_file_bytes(folder.dir.file("stderr"));
    const std::string text(err.begin(), err.end());
    // Taken down before its summary (by the signal, or by a sanitizer's exit).
    EXPECT_NE(status, 0) << text;
    EXPECT_TRUE(read_file_bytes(folder.dir.file("stdout")).empty()) << text;
    // Searched for, not compared whole, as a sanitizer may write its own report too.
    EXPECT_NE(text.find("kelvane: the image plug-in " + plugin + " crashed while reading " + crashing + "\n"),
              std::string::npos)
        << text;
}

// A run converts several files at once, but a plug-in of the user's folder
// is called one call at a time.
TEST_F(SpiRun, UsersPluginsAreCalledOneAtATimeInAParallelRun)
{
    folder.add("one_at_a_time");
    // A folder of its own keeps the fixture's inputs, c.PIC among them, out of the counts.
    const std::string slow = folder.dir.file("slow");
    const std::string output = folder.dir.file("out");
    std::filesystem::create_directory(slow);
    std::filesystem::create_directory(output);
    // More files than the four threads, so that calls would meet if nothing held them apart.
    for (int i = 0; i < 8; ++i)
        folder.dir.write("slow/p" + std::to_string(i) + ".one", "ONE1");
    std::string command = "LANGUAGE= LC_ALL=C " + std::string(KELVANE_BINARY_DIR) +
                          "/batch/kelvane-batch --settings '" + folder.dir.file("kelvane.ini") +
                          "' --set 'SPI=" + folder.path() + "' --set Threads=4 '" + slow + "' '" + output + "' >'" +
                          folder.dir.file("stdout") + "' 2>&1";
    int status = std::system(command.c_str());
    auto out = read_file_bytes(folder.dir.file("stdout"));
    const std::string text(out.begin(), out.end());
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    // Standard error is in this text too, so a message about any file breaks the equality.
    EXPECT_EQ(text, "Input files  8\nOutput files  8\n");
}

}  // namespace

}  // namespace kelvane
