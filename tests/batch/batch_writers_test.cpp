/*
 * Converts small made-up images with the batch program and has the codecs' own command-line tools
 * read the results. Each test fills a temporary folder, runs the conversion into a second one,
 * then checks the exit status, the files written and what the decoder makes of them. The pixel
 * formats are judged by decoded size, the JPEG repacking by comparing bytes.
 */
#include "tests/batch/batch_runner.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kelvane {

namespace {

// A tool that is not installed makes the shell exit with 127, so it comes back as false just as a
// failed decode does.
bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Width and height from a PNG's IHDR; 0 × 0 when it is none.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& path)
{
    const std::vector<std::uint8_t> png = read_file_bytes(path);
    // Signature, chunk length and chunk type take 8 + 4 + 4 bytes, so the width starts at 16 and
    // the height at 20; 24 bytes cover both.
    if (png.size() < 24)
        return {0, 0};
    auto be32 = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
               png[at + 3];
    };
    return {be32(16), be32(20)};
}

struct t_format_run {
    const char* options;
    const char* output;
    const char* decoder;  // TOOL IN OUT
};

// Each format by kelvane-batch: its extension, a file its own decoder reads,
// the size as set by the shrink.
TEST(BatchWriters, EachFormatGetsItsExtensionAndItsDecoderReadsIt)
{
    const t_format_run runs[] = {
        {"-f webp", "a.webp", "dwebp"},
        {"-f WEBP --lossless -q 100", "a.webp", "dwebp"},
        {"-f avif -q 70", "a.avif", "avifdec"},
        {"-f Avif --lossless --set AVIFSpeed=9", "a.avif", "avifdec"},
        {"-f jxl", "a.jxl", "djxl"},
        {"-f jxl --lossless --set JXLEffort=3", "a.jxl", "djxl"},
    };
    for (const t_format_run& run : runs) {
        SCOPED_TRACE(run.options);
        TempDir dir;
        std::filesystem::create_directory(dir.file("in"));
        dir.write("in/a.bmp", make_bmp24(40, 24, 7));
        const BatchResult result =
            run_batch_program(dir, "--settings /dev/null --quiet -s 30 " + std::string(run.options) + " " +
                                       shell_quoted(dir.file("in")) + " " + shell_quoted(dir.file("out")) + " -p");
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string output = dir.file("out/" + std::string(run.output));
        ASSERT_TRUE(std::filesystem::exists(output));
        const std::string tool = run.decoder;
        const std::string decoded = dir.file("decoded.png");
        // dwebp writes a file only when given -o; avifdec and djxl take the output as their second
        // argument.
        ASSERT_TRUE(
            run_quietly(tool + " " + shell_quoted(output) + (tool == "dwebp" ? " -o " : " ") + shell_quoted(decoded)));
        // 40 × 24 at -s 30 becomes 30 wide and 24 * 30 / 40 = 18 high: the option sets a length,
        // not a percentage.
        EXPECT_EQ(png_size(decoded), (std::pair<std::uint32_t, std::uint32_t>{30, 18}));
    }
}

// jpeg-jxl takes JPEG inputs only, and djxl gives each back byte for byte.
TEST(BatchWriters, JpegToJpegXlGivesTheJpegBackAndRefusesOtherInputs)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    dir.write("in/a.bmp", make_bmp24(40, 24, 7));
    // b.jpg is made from a.bmp, which stays in the folder as the input to be refused.
    ASSERT_TRUE(run_quietly("cjpeg -quality 80 -outfile " + shell_quoted(dir.file("in/b.jpg")) + " " +
                            shell_quoted(dir.file("in/a.bmp"))));
    const BatchResult result =
        run_batch_program(dir, "--settings /dev/null --quiet -f jpeg-jxl " + shell_quoted(dir.file("in")) + " " +
                                   shell_quoted(dir.file("out")) + " -p");
    // One refused input sets the status to 1 but does not keep b.jpg from being converted.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "a.bmp: not a JPEG file\n");
    EXPECT_EQ(folder_entries(dir.file("out")), std::vector<std::string>{"b.jxl"});
    ASSERT_TRUE(run_quietly("djxl " + shell_quoted(dir.file("out/b.jxl")) + " " + shell_quoted(dir.file("back.jpg"))));
    EXPECT_EQ(read_file_bytes(dir.file("back.jpg")), read_file_bytes(dir.file("in/b.jpg")));
}

}  // namespace

}  // namespace kelvane
