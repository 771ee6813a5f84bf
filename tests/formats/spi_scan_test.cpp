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
    folder.add("pic", "Upper.SPI");
    folder.dir.write("plugins/windows.spi", std::string("MZ\x90\0\3\0\0\0", 8));
    std::filesystem::create_directory(folder.path() + "/folder.spi");
    folder.dir.write("plugins/readme.txt", "not a plug-in");

    spi_scan(folder.settings);
    EXPECT_EQ(folder.settings.plugin_names.names, (names{"kvx_reader.spi", "pic.spi", "Upper.SPI"}));

    // A rebuild: a plug-in taken out of the folder leaves the list.
    std::filesystem::remove(folder.path() + "/kvx_reader.spi");
    spi_scan(folder.settings);
    EXPECT_EQ(folder.settings.plugin_names.names, (names{"pic.spi", "Upper.SPI"}));
}

TEST(SpiScan, NoFolderNoPlugins)
{
    PluginFolder folder;
    folder.add("kvx_reader");
    for (const std::string& text : {std::string(), folder.dir.file("missing"), folder.path() + "/kvx_reader.spi"}) {
        folder.settings.plugin_folder = text;
        folder.settings.plugin_names.names = {"stale.spi"};
        spi_scan(folder.settings);
        EXPECT_TRUE(folder.settings.plugin_names.names.empty()) << text;
        EXPECT_TRUE(spi_patterns(folder.settings).empty()) << text;
    }
}

TEST(SpiScan, OnlyTheFirstHundredPluginsAreUsed)
{
    PluginFolder folder;
    for (int i = 0; i <= 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.spi", i);
        folder.add("pic", name);
    }
    spi_scan(folder.settings);
    ASSERT_EQ(folder.settings.plugin_names.names.size(), 100u);
    EXPECT_EQ(folder.settings.plugin_names.names.front(), "p000.spi");
    EXPECT_EQ(folder.settings.plugin_names.names.back(), "p099.spi");
    EXPECT_EQ(spi_list_rows(folder.settings).size(), 100u);
}

TEST(SpiPatterns, LowerCaseWithoutDuplicatesOrBuiltInFormats)
{
    struct Case {
        names plugins;
        names patterns;
    };
    const std::string overlong = "*." + std::string(258, 'x');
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
        PluginFolder folder;
        for (const auto& plugin : c.plugins)
            folder.add(plugin);
        spi_scan(folder.settings);
        EXPECT_EQ(spi_patterns(folder.settings), c.patterns) << c.plugins.front();
    }
}

TEST(SpiPatterns, StopAtInfoTwentyAndAtAHundredPatterns)
{
    PluginFolder folder;
    folder.add("endless_info");
    spi_scan(folder.settings);
    auto patterns = spi_patterns(folder.settings);
    // Thirteen patterns per info: 2 ... 14 give 91, info 16 the last 9.
    ASSERT_EQ(patterns.size(), 100u);
    EXPECT_EQ(patterns[0], "*.n2a");
    EXPECT_EQ(patterns[13], "*.n4a");
    EXPECT_EQ(patterns[99], "*.n16i");

    auto rows = spi_list_rows(folder.settings);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].formats, "F3/F5/F7/F9/F11/F13/F15/F17/F19/F21");
    EXPECT_EQ(rows[0].extensions.substr(0, 12), "*.n2a;*.n2b;");
    EXPECT_EQ(rows[0].extensions.substr(rows[0].extensions.size() - 13), "*.n20l;*.n20m");
}

TEST(SpiListRows, FileNameExtensionsAndFormats)
{
    PluginFolder folder;
    for (const char* plugin : {"kvx_reader", "overlong_info", "archive", "pic"})
        folder.add(plugin);
    spi_scan(folder.settings);
    auto rows = spi_list_rows(folder.settings);
    const std::string overlong = "*." + std::string(258, 'x');
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].file_name, "kvx_reader.spi");
    EXPECT_EQ(rows[0].extensions, "*.KVX;*.kv1");
    EXPECT_EQ(rows[0].formats, "KVX/KVX (old)");
    EXPECT_EQ(rows[1].file_name, "overlong_info.spi");
    EXPECT_EQ(rows[1].extensions, overlong);
    EXPECT_EQ(rows[1].formats, overlong);
    EXPECT_EQ(rows[2].file_name, "pic.spi");
    EXPECT_EQ(rows[2].extensions, "*.PIC;*.PIC2");

    // A plug-in that went away keeps its row, without texts.
    std::filesystem::remove(folder.path() + "/pic.spi");
    rows = spi_list_rows(folder.settings);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].file_name, "pic.spi");
    EXPECT_EQ(rows[2].extensions, "");
}

TEST(SpiPath, TheRootTakesTheNameDirectly)
{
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
    std::filesystem::create_directory_symlink(program.path(), user.dir.file("link"));
    for (const Case& c :
         {Case{"both", user_folder, {"pic.spi"}, {"jpg_mag.spi", "kvx_reader.spi"}},
          Case{"no user's folder", "", {}, {"jpg_mag.spi", "kvx_reader.spi"}},
          Case{"a user's folder that is gone", user.dir.file("gone"), {}, {"jpg_mag.spi", "kvx_reader.spi"}},
          // The same folder is listed once, as the user's.
          Case{"the program's folder chosen", program.path(), {"jpg_mag.spi", "kvx_reader.spi"}, {}},
          Case{"the program's folder through a link", user.dir.file("link"), {"jpg_mag.spi", "kvx_reader.spi"}, {}}}) {
        t_settings settings;
        settings.plugin_folder = c.user_folder;
        settings.plugin_names.program_folder = program.path();
        spi_scan(settings);
        EXPECT_EQ(settings.plugin_names.names, c.user_names) << c.what;
        EXPECT_EQ(settings.plugin_names.program_names, c.program_names) << c.what;
        EXPECT_EQ(spi_available(settings), true) << c.what;
    }

    t_settings settings;
    settings.plugin_folder = user_folder;
    settings.plugin_names.program_folder = program.path();
    spi_scan(settings);
    EXPECT_EQ(spi_patterns(settings), (names{"*.pic", "*.pic2", "*.mag", "*.kvx", "*.kv1"}));
    names rows;
    for (const t_spi_row& row : spi_list_rows(settings))
        rows.push_back(row.file_name + " " + row.extensions);
    EXPECT_EQ(rows, (names{"pic.spi *.PIC;*.PIC2", "jpg_mag.spi *.JPG;*.MAG", "kvx_reader.spi *.KVX;*.kv1"}));

    // Neither folder: no plug-ins at all.
    settings.plugin_folder.clear();
    settings.plugin_names.program_folder = user.dir.file("none");
    spi_scan(settings);
    EXPECT_FALSE(spi_available(settings));
}

TEST(SpiScan, TheUsersPluginReadsAFileBothCouldRead)
{
    PluginFolder user;
    HeldProbe users_reader(user.add("kvx_reader"));
    PluginFolder program;
    HeldProbe programs_reader(program.add("kvx_reader"));
    user.settings.plugin_names.program_folder = program.path();
    spi_scan(user.settings);
    t_image image;
    EXPECT_EQ(spi_load(image, user.settings, user.dir.write("photo.kvx", kvx_file(2, 2, 0))).status, t_spi_status::ok);
    release_image(image);
    EXPECT_NE(users_reader.log(), "");
    EXPECT_EQ(programs_reader.log(), "");

    // Without the user's folder the program's reader takes it.
    user.settings.plugin_folder.clear();
    spi_scan(user.settings);
    EXPECT_EQ(spi_load(image, user.settings, user.dir.file("photo.kvx")).status, t_spi_status::ok);
    release_image(image);
    EXPECT_NE(programs_reader.log(), "");
}

}  // namespace

}  // namespace kelvane
