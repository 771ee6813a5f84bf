// Names from a pattern as kelvane-batch gives them: the fields, the date
// from the EXIF (written by exiftool) and from the file, collisions through
// each same-name rule, and --dry-run naming each file as the run does.
#include "tests/batch/batch_runner.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace kelvane {

namespace {

namespace fs = std::filesystem;

// The files are named in TZ=UTC, so that a file's time reads the same on
// every machine.
class NamePatternRun : public ::testing::Test {
protected:
    NamePatternRun()
    {
        fs::create_directories(in);
        fs::create_directories(dir.file("made"));
        // a.jpg 40 x 30, taken 2025-07-04 10:20:30 by its EXIF; b.bmp 30 x 40
        // and c.bmp 10 x 10, without EXIF, both modified 2024-02-29 23:59:58.
        dir.write("made/a.bmp", make_bmp24(40, 30, 1));
        EXPECT_EQ(run("-f jpeg " + shell_quoted(dir.file("made/a.bmp")) + " " + shell_quoted(in)).status, 0);
        const std::string tag =
            "exiftool -q -overwrite_original '-DateTimeOriginal=2025:07:04 10:20:30' " + shell_quoted(in + "/a.jpg");
        EXPECT_EQ(std::system(tag.c_str()), 0);
        dir.write("in/b.bmp", make_bmp24(30, 40, 2));
        dir.write("in/c.bmp", make_bmp24(10, 10, 3));
        // 2024-02-29 23:59:58 UTC is 1709251198 s after 1970.
        const auto leap_day =
            fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1709251198)));
        fs::last_write_time(in + "/b.bmp", leap_day);
        fs::last_write_time(in + "/c.bmp", leap_day);
        // a.jpg is older than any output written from now on.
        fs::last_write_time(in + "/a.jpg", leap_day);
    }
    BatchResult run(const std::string& arguments)
    {
        return run_batch_program(dir, "--settings " + shell_quoted(dir.file("kelvane.ini")) + " " + arguments,
                                 batch_language::english, "TZ=UTC");
    }
    // Each input with the output the run gave it ("" when none), from --report.
    std::string report_rows()
    {
        std::istringstream lines(read_all(dir.file("report")));
        std::string rows;
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with(R"({"input":)"))
                continue;  // the first line and the end line
            auto text_after = [&](const std::string& key) {
                const std::size_t at = line.find("\"" + key + "\":");
                if (line.compare(at + key.size() + 3, 4, "null") == 0)
                    return std::string();
                const std::size_t start = at + key.size() + 4;
                return line.substr(start, line.find('"', start) - start);
            };
            rows += text_after("input") + "\t" + text_after("output") + "\n";
        }
        return rows;
    }

    TempDir dir;
    std::string in = dir.file("in");
    std::string out = dir.file("out");
};

TEST_F(NamePatternRun, DryRunNamesEachFileAsTheRunDoes)
{
    struct Case {
        const char* options;
        const char* existing;  // an output there before the run, "" none
        const char* rows;  // input, tab, output
        std::vector<std::string> outputs;  // the folder after the run
    };
    const Case cases[] = {
        {"--name '{date}_{n}' --set PNum=3 --set SNum=1",
         "",
         "a.jpg\t2025-07-04_001.png\nb.bmp\t2024-02-29_002.png\nc.bmp\t2024-02-29_003.png\n",
         {"2024-02-29_002.png", "2024-02-29_003.png", "2025-07-04_001.png"}},
        {"--name '{date:%y%m%d-%H%M%S %j}'",
         "",
         "a.jpg\t250704-102030 185.png\nb.bmp\t240229-235958 060.png\nc.bmp\t240229-235958 060+.png\n",
         {"240229-235958 060+.png", "240229-235958 060.png", "250704-102030 185.png"}},
        // The output's size; the small one is not enlarged.
        {"--name '{name}_{w}x{h}' -s 20 --by long",
         "",
         "a.jpg\ta_20x15.png\nb.bmp\tb_15x20.png\nc.bmp\tc_10x10.png\n",
         {"a_20x15.png", "b_15x20.png", "c_10x10.png"}},
        {"--name '{{{name}}}_{w}x{h}' --rotate left",
         "",
         "a.jpg\t{a}_30x40.png\nb.bmp\t{b}_40x30.png\nc.bmp\t{c}_10x10.png\n",
         {"{a}_30x40.png", "{b}_40x30.png", "{c}_10x10.png"}},
        // Collisions through the same-name rules.
        {"--name '{date:%Y}' --rename",
         "2025.png",
         "a.jpg\t2025+.png\nb.bmp\t2024.png\nc.bmp\t2024+.png\n",
         {"2024+.png", "2024.png", "2025+.png", "2025.png"}},
        {"--name '{date:%Y}' --skip",
         "2025.png",
         "a.jpg\t\nb.bmp\t2024.png\nc.bmp\t2024.png\n",
         {"2024.png", "2025.png"}},
        {"--name '{date:%Y}' --overwrite",
         "2025.png",
         "a.jpg\t2025.png\nb.bmp\t2024.png\nc.bmp\t2024.png\n",
         {"2024.png", "2025.png"}},
        // The existing output is newer than a.jpg; b's output is newer than c.bmp.
        {"--name '{date:%Y}' --update", "2025.png", "a.jpg\t\nb.bmp\t2024.png\nc.bmp\t\n", {"2024.png", "2025.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove_all(out);
        fs::create_directories(out);
        fs::remove(dir.file("report"));  // a report never replaces a file
        if (*c.existing)
            dir.write("out/" + std::string(c.existing), std::string("old"));
        const std::string folders = " -f png " + shell_quoted(in) + " " + shell_quoted(out);
        const BatchResult dry = run(std::string("-n ") + c.options + folders);
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_EQ(dry.out, c.rows);
        const BatchResult converted =
            run(std::string(c.options) + " --report " + shell_quoted(dir.file("report")) + folders);
        EXPECT_EQ(folder_entries(out), c.outputs) << converted.err;
        // Under --skip the dry run only looks at the disk, as ever: c.bmp
        // meets b.bmp's output only in the run.
        if (std::string(c.options).find("--skip") == std::string::npos) {
            EXPECT_EQ(report_rows(), c.rows);
        }
    }
}

TEST_F(NamePatternRun, RefusedPatternsRunNothing)
{
    const BatchResult result = run("--name '../{name}' " + shell_quoted(in) + " " + shell_quoted(out));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "kelvane-batch: invalid name pattern '../{name}': a \"/\" in the name pattern would name "
                          "another folder\nTry 'kelvane-batch --help' for more information.\n");
    EXPECT_FALSE(fs::exists(out));
    // A settings file's pattern is checked when the run starts.
    dir.write("kelvane.ini", std::string("[SImg]\nSetName=2\nNamePattern={date:%x}\n"));
    const BatchResult stored = run("-p " + shell_quoted(in) + " " + shell_quoted(out));
    EXPECT_EQ(stored.status, 2);
    EXPECT_NE(stored.err.find("%x"), std::string::npos) << stored.err;
    EXPECT_TRUE(folder_entries(out).empty());
}

}  // namespace

}  // namespace kelvane
