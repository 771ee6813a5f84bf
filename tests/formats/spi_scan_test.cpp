// Finding the input plug-ins, their patterns and the plug-in page's rows.
#include "formats/spi.h"
#include "formats/spi_library.h"
#include "tests/formats/spi_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

using names = std::vector<std::string>;

TEST(SpiScan, KeepsOnlyInputPluginsThatLoad)
{
    PluginFolder folder;
    for (const char* plugin : {"archive", "kvx_reader", "pic", "no_plugin_info"})
        folder.add(plugin);
    // The same plug-in under a second name counts as a second plug-in, and the extension in
    // capitals is accepted. Upper.SPI is expected last, so the order ignores case: by byte value U
    // would come before k.
    folder.add("pic", "Upper.SPI");
    // The length is passed because the bytes hold zeros; without it the string would end after
    // three bytes.
    folder.dir.write("plugins/windows.spi", std::string("MZ\x90\0\3\0\0\0", 8));
    std::filesystem::create_directory(folder.path() + "/folder.spi");
    folder.dir.write("plugins/readme.txt", "not a plug-in");

    folder.scan();
    EXPECT_EQ(folder.plugins.names, (names{"kvx_reader.spi", "pic.spi", "Upper.SPI"}));

    // A rebuild: a plug-in taken out of the folder leaves the list.
    std::filesystem::remove(folder.path() + "/kvx_reader.spi");
    folder.scan();
    EXPECT_EQ(folder.plugins.names, (names{"pic.spi", "Upper.SPI"}));
}

TEST(SpiScan, NoFolderNoPlugins)
{
    PluginFolder folder;
    // A good plug-in is present, so the empty result comes from the text alone: none, a missing
    // folder, and a file in a folder's place.
    folder.add("kvx_reader");
    for (const std::string& text : {std::string(), folder.dir.file("missing"), folder.path() + "/kvx_reader.spi"}) {
        folder.settings.plugin_folder = text;
        // A scan has to clear the old names even when there is no folder to read.
        folder.plugins.names = {"stale.spi"};
        folder.scan();
        EXPECT_TRUE(folder.plugins.names.empty()) << text;
        EXPECT_TRUE(spi_patterns(folder.plugins).empty()) << text;
    }
}

TEST(SpiScan, OnlyTheFirstHundredPluginsAreUsed)
{
    PluginFolder folder;
    // Makes 101 files, p000.spi to p100.spi; the last one must be left out.
    for (int i = 0; i <= 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.spi", i);
        folder.add("pic", name);
    }
    folder.scan();
    ASSERT_EQ(folder.plugins.names.size(), 100u);
    EXPECT_EQ(folder.plugins.names.front(), "p000.spi");
    EXPECT_EQ(folder.plugins.names.back(), "p099.spi");
    EXPECT_EQ(spi_list_rows(folder.plugins).size(), 100u);
}

TEST(SpiPatterns, LowerCaseWithoutDuplicatesOrBuiltInFormats)
{
    struct Case {
        names plugins;
        names patterns;
    };
    // 260 characters with the "*.", and the pattern has to come back uncut.
    const std::string overlong = "*." + std::string(258, 'x');
    // pic_again adds no pattern that pic has not given, jpg_mag loses *.jpg to the built-in
    // format, and archive adds nothing since the scan does not keep it.
    const Case cases[] = {
        {{"pic"}, {"*.pic", "*.pic2"}},
        {{"pic", "pic_again"}, {"*.pic", "*.pic2"}},
        {{"jpg_mag"}, {"*.mag"}},
        {{"archive", "kvx_reader"}, {"*.kvx", "*.kv1"}},
        // Folder order is gap, pic: the empty piece ends the list.
        {{"gap", "pic"}, {"*.aaa"}},
        {{"overlong_info"}, {overlong}},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that no plug-in of an earlier case adds its patterns.
        PluginFolder folder;
        for (const auto& plugin : c.plugins)
            folder.add(plugin);
        folder.scan();
        EXPECT_EQ(spi_patterns(folder.plugins), c.patterns) << c.plugins.front();
    }
}

TEST(SpiPatterns, StopAtInfoTwentyAndAtAHundredPatterns)
{
    PluginFolder folder;
    folder.add("endless_info");
    folder.scan();
    auto patterns = spi_patterns(folder.plugins);
    // Thirteen patterns per info: 2 ... 14 give 91, info 16 the last 9.
    ASSERT_EQ(patterns.size(), 100u);
    EXPECT_EQ(patterns[0], "*.n2a");
    // Index 13 is the first pattern of the second info, number 4. Index 91 starts info 16, so
    // index 99 is its ninth letter, i.
    EXPECT_EQ(patterns[13], "*.n4a");
    EXPECT_EQ(patterns[99], "*.n16i");

    auto rows = spi_list_rows(folder.plugins);
    ASSERT_EQ(rows.size(), 1u);
    // The page's row is not cut at a hundred patterns: ten infos, 2 to 20, with thirteen each make
    // 130, the last being *.n20m. The format names carry the odd numbers that follow, 3 to 21.
    EXPECT_EQ(rows[0].formats, "F3/F5/F7/F9/F11/F13/F15/F17/F19/F21");
    EXPECT_EQ(rows[0].extensions.substr(0, 12), "*.n2a;*.n2b;");
    EXPECT_EQ(rows[0].extensions.substr(rows[0].extensions.size() - 13), "*.n20l;*.n20m");
}

TEST(SpiListRows, FileNameExtensionsAndFormats)
{
    PluginFolder folder;
    for (const char* plugin : {"kvx_reader", "overlong_info", "archive", "pic"})
        folder.add(plugin);
    folder.scan();
    auto rows = spi_list_rows(folder.plugins);
    const std::string overlong = "*." + std::string(258, 'x');
    // archive gets no row, and the others come by file name, not in the order they were added.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].file_name, "kvx_reader.spi");
    // The row keeps the plug-in's own spelling, where spi_patterns turns it to lower case.
    EXPECT_EQ(rows[0].extensions, "*.KVX;*.kv1");
    EXPECT_EQ(rows[0].formats, "KVX/KVX (old)");
    EXPECT_EQ(rows[1].file_name, "overlong_info.spi");
    EXPECT_EQ(rows[1].extensions, overlong);
    EXPECT_EQ(rows[1].formats, overlong);
    EXPECT_EQ(rows[2].file_name, "pic.spi");
    EXPECT_EQ(rows[2].extensions, "*.PIC;*.PIC2");

    // A plug-in that went away keeps its row, without texts.
    std::filesystem::remove(folder.path() + "/pic.spi");
    // No scan runs in between, so the list still holds pic.spi, but its texts can no longer be had
    // from the file.
    rows = spi_list_rows(folder.plugins);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].file_name, "pic.spi");
    EXPECT_EQ(rows[2].extensions, "");
}

TEST(SpiPath, TheRootTakesTheNameDirectly)
{
    // Joining with a slash regardless would give "//a.spi" here. The files need not exist, and a
    // pattern is joined like a name.
    EXPECT_EQ(spi_path("/", "a.spi"), "/a.spi");
    EXPECT_EQ(spi_path("/opt/plugins", "a.spi"), "/opt/plugins/a.spi");
    EXPECT_EQ(spi_path("/opt", "*.spi"), "/opt/*.spi");
}

// The program's own folder (the shipped plug-ins) comes after the user's,
// in the scan, the patterns, the page's rows and the choice of reader.
TEST(SpiScan, TheProgramsFolderComesAfterTheUsers)
{
    PluginFolder user;
    user.add("pic");
    PluginFolder program;
    program.add("jpg_mag");
    program.add("kvx_reader");
    const std::string user_folder = user.settings.plugin_folder;
    struct Case {
        const char* what;
        std::string user_folder;
        names user_names;
        names program_names;
    };
    // A second path to the program's folder: the two texts differ, so comparing them would not
    // show that the folder is the same.
    std::filesystem::create_directory_symlink(program.path(), user.dir.file("link"));
    for (const Case& c :
         {Case{"both", user_folder, {"pic.spi"}, {"jpg_mag.spi", "kvx_reader.spi"}},
          Case{"no user's folder", "", {}, {"jpg_mag.spi", "kvx_reader.spi"}},
          Case{"a user's folder that is gone", user.dir.file("gone"), {}, {"jpg_mag.spi", "kvx_reader.spi"}},
          // The same folder is listed once, as the user's.
          Case{"the program's folder chosen", program.path(), {"jpg_mag.spi", "kvx_reader.spi"}, {}},
          Case{"the program's folder through a link", user.dir.file("link"), {"jpg_mag.spi", "kvx_reader.spi"}, {}}}) {
        t_plugin_scan plugins;
        plugins.program_folder = program.path();
        spi_scan(plugins, c.user_folder);
        EXPECT_EQ(plugins.names, c.user_names) << c.what;
        EXPECT_EQ(plugins.program_names, c.program_names) << c.what;
        EXPECT_EQ(spi_available(plugins), true) << c.what;
    }

    t_plugin_scan plugins;
    plugins.program_folder = program.path();
    spi_scan(plugins, user_folder);
    // The user's patterns lead. *.jpg is missing here as a built-in format, while the row of
    // jpg_mag below still shows *.JPG.
    EXPECT_EQ(spi_patterns(plugins), (names{"*.pic", "*.pic2", "*.mag", "*.kvx", "*.kv1"}));
    names rows;
    for (const t_spi_row& row : spi_list_rows(plugins))
        rows.push_back(row.file_name + " " + row.extensions);
    EXPECT_EQ(rows, (names{"pic.spi *.PIC;*.PIC2", "jpg_mag.spi *.JPG;*.MAG", "kvx_reader.spi *.KVX;*.kv1"}));

    // Neither folder: no plug-ins at all.
    plugins.program_folder = user.dir.file("none");
    // The same object is used again, so the names of the scan above must be gone for this to come
    // out false.
    spi_scan(plugins, "");
    EXPECT_FALSE(spi_available(plugins));
}

TEST(SpiScan, TheUsersPluginReadsAFileBothCouldRead)
{
    PluginFolder user;
    // Both folders hold the same plug-in, so the picture cannot tell which copy read the file; the
    // probes' logs can.
    HeldProbe users_reader(user.add("kvx_reader"));
    PluginFolder program;
    HeldProbe programs_reader(program.add("kvx_reader"));
    user.plugins.program_folder = program.path();
    user.scan();
    t_image image;
    EXPECT_EQ(spi_load(image, user.plugins, user.dir.write("photo.kvx", kvx_file(2, 2, 0))).status, t_spi_status::ok);
    release_image(image);
    EXPECT_NE(users_reader.log(), "");
    EXPECT_EQ(programs_reader.log(), "");

    // Without the user's folder the program's reader takes it.
    user.settings.plugin_folder.clear();
    // program_folder stays set, so this scan finds the program's copy alone.
    user.scan();
    EXPECT_EQ(spi_load(image, user.plugins, user.dir.file("photo.kvx")).status, t_spi_status::ok);
    release_image(image);
    // This log was empty after the first load, so what it holds now comes from the second.
    EXPECT_NE(programs_reader.log(), "");
}

}  // namespace

}  // namespace kelvane
