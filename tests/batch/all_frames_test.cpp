// --frames (Frames=1): a file of several pages or frames (TIFF, GIF,
// WebP, HEIF) gives one output
// per frame, named with its number after the name, each under the
// same-name rule; without it, and for files of one picture, one output as
// before.
#include "run/run.h"
#include "tests/batch/batch_runner.h"
#include "tests/formats/png_test_files.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using t_rgb = std::array<std::uint8_t, 3>;
const t_rgb red{255, 0, 0}, lime{0, 255, 0}, blue{0, 0, 255};

class AllFrames : public ::testing::Test {
protected:
    AllFrames()
    {
        fs::create_directory(dir.file("in"));
        // Three pages, three frames, and a TIFF of one page.
        for (const char* name : {"pages.tif", "anim.gif"})
            make("-size 8x6 xc:red xc:lime xc:blue", name);
        make("-size 8x6 xc:blue", "one.tif");
    }
    void make(const std::string& pictures, const std::string& name)
    {
        ASSERT_EQ(std::system(("convert " + pictures + " " + shell_quoted(dir.file("in/" + name))).c_str()), 0);
    }
    BatchResult run(const std::string& arguments)
    {
        return run_batch_program(dir, "-p -f png --settings " + shell_quoted(dir.file("kelvane.ini")) + " " +
                                          arguments + " " + shell_quoted(dir.file("in")) + " " +
                                          shell_quoted(dir.file("out")));
    }
    t_rgb colour_of(const std::string& output)
    {
        loaded_png png;
        load_png_file(dir.file("out/" + output), png);
        EXPECT_TRUE(png.ok) << output;
        return png.ok ? png.rgb(7, 5) : t_rgb{};
    }

    TempDir dir;
};

TEST_F(AllFrames, EachPageAndFrameGetsItsOwnNumberedOutput)
{
    auto result = run("--frames --report " + shell_quoted(dir.file("report")));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Input files  3\nOutput files  7\n");
    EXPECT_EQ(result.err, "");
    // The report's records, a frame each, add up to the same summary.
    auto summary = run_batch_program(dir, "--summary " + shell_quoted(dir.file("report")));
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out, "Input files  3\nOutput files  7\n");
    EXPECT_EQ(entries(dir.file("out")), (std::vector<std::string>{"anim-1.png", "anim-2.png", "anim-3.png", "one.png",
                                                                  "pages-1.png", "pages-2.png", "pages-3.png"}));
    for (const char* name : {"anim", "pages"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(colour_of(std::string(name) + "-1.png"), red);
        EXPECT_EQ(colour_of(std::string(name) + "-2.png"), lime);
        EXPECT_EQ(colour_of(std::string(name) + "-3.png"), blue);
    }
    EXPECT_EQ(colour_of("one.png"), blue);
}

TEST_F(AllFrames, WithoutTheSettingTheFirstFrameAlone)
{
    auto result = run("");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Input files  3\nOutput files  3\n");
    EXPECT_EQ(entries(dir.file("out")), (std::vector<std::string>{"anim.png", "one.png", "pages.png"}));
    EXPECT_EQ(colour_of("anim.png"), red);
    EXPECT_EQ(colour_of("pages.png"), red);
}

// An animated WebP gives each frame as it shows on the canvas; a HEIF file
// of several images its primary image first, then the others in the
// file's order, as heif-convert numbers them.
TEST_F(AllFrames, WebPFramesAndHeifImages)
{
    for (const char* name : {"pages.tif", "anim.gif", "one.tif"})
        fs::remove(dir.file(std::string("in/") + name));
    for (const char* colour : {"red", "lime", "blue"})
        make("-size 64x64 xc:" + std::string(colour), std::string(colour) + ".png");
    const std::string pictures = shell_quoted(dir.file("in/red.png")) + " " + shell_quoted(dir.file("in/lime.png")) +
                                 " " + shell_quoted(dir.file("in/blue.png"));
    ASSERT_EQ(std::system(("img2webp -lossless " + pictures + " -o " + shell_quoted(dir.file("in/anim.webp")) +
                           " > /dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_EQ(
        std::system(
            ("heif-enc -L " + pictures + " -o " + shell_quoted(dir.file("in/many.heic")) + " > /dev/null").c_str()),
        0);
    fs::create_directory(dir.file("reference"));
    ASSERT_EQ(std::system(("heif-convert " + shell_quoted(dir.file("in/many.heic")) + " " +
                           shell_quoted(dir.file("reference/many.png")) + " > /dev/null")
                              .c_str()),
              0);
    for (const char* colour : {"red", "lime", "blue"})
        fs::remove(dir.file("in/" + std::string(colour) + ".png"));
    auto result = run("--frames");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Input files  2\nOutput files  6\n");
    EXPECT_EQ(colour_of("anim-1.png"), red);
    EXPECT_EQ(colour_of("anim-2.png"), lime);
    EXPECT_EQ(colour_of("anim-3.png"), blue);
    for (const char* number : {"1", "2", "3"}) {
        SCOPED_TRACE(number);
        loaded_png reference;
        load_png_file(dir.file("reference/many-" + std::string(number) + ".png"), reference);
        ASSERT_TRUE(reference.ok);
        EXPECT_EQ(colour_of("many-" + std::string(number) + ".png"), reference.rgb(7, 5));
    }
}

// Each frame's name goes through the same-name rule on its own: a taken
// frame name is skipped, or gets its "+" name, and the others are written.
TEST_F(AllFrames, TheSameNameRuleTakesEachFrameOnItsOwn)
{
    fs::remove(dir.file("in/one.tif"));
    fs::remove(dir.file("in/pages.tif"));
    fs::create_directory(dir.file("out"));
    dir.write("out/anim-2.png", std::string("old"));
    auto skipped = run("--frames --skip");
    EXPECT_EQ(skipped.status, 1);
    EXPECT_EQ(skipped.out, "Input files  1\nOutput files  2\n");
    EXPECT_EQ(skipped.err, "anim.gif: skipped, anim-2.png exists\n");
    EXPECT_EQ(entries(dir.file("out")), (std::vector<std::string>{"anim-1.png", "anim-2.png", "anim-3.png"}));

    fs::remove(dir.file("out/anim-1.png"));
    fs::remove(dir.file("out/anim-3.png"));
    auto renamed = run("--frames --rename");
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(entries(dir.file("out")),
              (std::vector<std::string>{"anim-1.png", "anim-2+.png", "anim-2.png", "anim-3.png"}));
    EXPECT_EQ(colour_of("anim-2+.png"), lime);
}

// --dry-run names each frame as the run then does: by the input's name,
// and by running number, where the frames of a row share its number.
TEST_F(AllFrames, DryRunShowsTheNameOfEachFrameAsTheRunWritesIt)
{
    for (const std::string naming : {"", "--set SetName=1 --name-base p_ "}) {
        SCOPED_TRACE(naming);
        fs::remove_all(dir.file("out"));
        auto preview = run("--frames --dry-run " + naming);
        EXPECT_EQ(preview.status, 0) << preview.err;
        std::vector<std::string> shown;
        for (std::size_t start = 0, tab; (tab = preview.out.find('\t', start)) != std::string::npos;) {
            const std::size_t end = preview.out.find('\n', tab);
            shown.push_back(preview.out.substr(tab + 1, end - tab - 1));
            start = end + 1;
        }
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown.size(), 7u) << preview.out;
        auto result = run("--frames " + naming);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(entries(dir.file("out")), shown);
    }
    EXPECT_EQ(entries(dir.file("out")), (std::vector<std::string>{"p_0.png", "p_1-1.png", "p_1-2.png", "p_1-3.png",
                                                                  "p_2-1.png", "p_2-2.png", "p_2-3.png"}));
}

// A run resumed from its report takes each frame's record on its own: the
// frames still there are counted and not converted again, a frame whose
// output is gone is converted again, and the counts are the whole run's.
TEST_F(AllFrames, ResumeTakesEachFrameOnItsOwn)
{
    const std::string report = shell_quoted(dir.file("report"));
    ASSERT_EQ(run("--frames --report " + report).status, 0);
    fs::remove(dir.file("out/anim-2.png"));
    const auto kept = fs::last_write_time(dir.file("out/anim-3.png"));
    fs::last_write_time(dir.file("out/anim-3.png"), kept - std::chrono::hours(1));
    auto resumed = run("--frames --report " + report);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.out, "Input files  3\nOutput files  7\n");
    EXPECT_EQ(entries(dir.file("out")), (std::vector<std::string>{"anim-1.png", "anim-2.png", "anim-3.png", "one.png",
                                                                  "pages-1.png", "pages-2.png", "pages-3.png"}));
    EXPECT_EQ(colour_of("anim-2.png"), lime);
    EXPECT_EQ(fs::last_write_time(dir.file("out/anim-3.png")), kept - std::chrono::hours(1));
    auto summary = run_batch_program(dir, "--summary " + report);
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out, "Input files  3\nOutput files  7\n");
    // Once more, nothing is left to convert: every frame is carried.
    auto again = run("--frames --report " + report);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "Input files  3\nOutput files  7\n");
    // The first line, the seven records and the end line.
    const std::string lines = read_all(dir.file("report"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 9) << lines;
}

// Two input folders into one output folder number on from each other: a
// file of three frames takes one number, as its frames share it.
TEST_F(AllFrames, NumberedNamesOfALaterFolderFollowAFileOfFrames)
{
    fs::create_directory(dir.file("in2"));
    fs::rename(dir.file("in/one.tif"), dir.file("in2/one.tif"));
    fs::remove(dir.file("in/pages.tif"));
    auto result =
        run_batch_program(dir, "-p -f png --frames --set SetName=1 --name-base p_ --settings " +
                                   shell_quoted(dir.file("kelvane.ini")) + " " + shell_quoted(dir.file("in")) + " " +
                                   shell_quoted(dir.file("in2")) + " " + shell_quoted(dir.file("out")));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Input files  2\nOutput files  4\n");
    EXPECT_EQ(entries(dir.file("out")), (std::vector<std::string>{"p_0-1.png", "p_0-2.png", "p_0-3.png", "p_1.png"}));
    EXPECT_EQ(colour_of("p_1.png"), blue);
}

// A file listed twice is two inputs in --summary, one after the other as
// much as apart.
TEST_F(AllFrames, AFileListedTwiceIsTwoInputsInTheSummary)
{
    const std::string list = dir.write("list", std::string("one.tif\none.tif\nanim.gif\n"));
    const std::string report = shell_quoted(dir.file("report"));
    auto result = run("--frames --files-from " + shell_quoted(list) + " --report " + report);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Input files  3\nOutput files  5\n");
    auto summary = run_batch_program(dir, "--summary " + report);
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out, "Input files  3\nOutput files  5\n");
}

// The numbers have as many digits as the count, so that names sort in
// frame order: the boundaries where the count gains a digit.
TEST(FrameSuffix, HasTheDigitsOfTheCount)
{
    struct t_case {
        std::uint32_t frame, count;
        const char* suffix;
    };
    for (const t_case& c : {t_case{0, 2, "-1"}, t_case{8, 9, "-9"}, t_case{0, 10, "-01"}, t_case{9, 10, "-10"},
                            t_case{98, 100, "-099"}, t_case{99, 100, "-100"}})
        EXPECT_EQ(frame_suffix(c.frame, c.count), c.suffix) << c.frame << " of " << c.count;
}

}  // namespace

}  // namespace kelvane
