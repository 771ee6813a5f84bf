// Every reason a file fails or is skipped, as kelvane-batch reports it: the
// line on standard error, the --report record and the exit status, one small
// fixture per reason.
#include "tests/formats/png_test_files.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace kelvane {

namespace {

// Built from the iterators, so zero bytes inside an image are kept; a C string would end at the
// first one.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One row of the table: how to set up the failing input, what to add to the command line, and what
// must come out. FailureReasons runs each row beside a good.bmp of its own making, so a row
// describes its own file only.
struct t_reason_case {
    const char* name;
    const char* input;  // the list row that fails
    // Runs with the temporary folder as current directory, so relative paths such as in/folder.bmp
    // work as well as those given through TempDir. Both in and out exist by then.
    std::function<void(TempDir&)> make;  // writes in/ (and out/) for the case
    // Goes into the shell command unquoted, so it may hold several options. The word LIST stands
    // for the path of the list file, known only once the folder exists.
    const char* arguments;  // besides the folders
    const char* stderr_line;  // after "input: "
    // Compared as a prefix: the time that follows differs from run to run.
    const char* report;  // the record up to its milliseconds
};

// A 2 × 2 RGB image with one chunk's CRC spoiled and all else intact. A row is a filter byte and 2
// * 3 samples, 7 bytes, so two rows need the 14 given to idat. If no chunk has the asked type, the
// image comes back unchanged.
std::vector<std::uint8_t> png_with_bad_crc(const char* chunk)
{
    auto data = png_file{}.ihdr(2, 2, 8, 2).idat(bytes(14, 0)).iend().data;
    // The CRC of the chunk follows its type and data.
    const std::string type(chunk);
    // Starts after the 8-byte signature. The condition keeps the length and type, the 8 bytes read
    // in each round, inside the file.
    for (std::size_t at = 8; at + 8 <= data.size();) {
        const std::uint32_t length =
            static_cast<std::uint32_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
        if (std::string(data.begin() + static_cast<long>(at) + 4, data.begin() + static_cast<long>(at) + 8) == type) {
            // The CRC starts after 4 bytes of length, 4 of type and the data. For IHDR, at 8 with
            // 13 bytes of data, that is offset 29. Flipping every bit of a byte is sure to change
            // it.
            data[at + 8 + length] ^= 0xFF;
            break;
        }
        // Length, type and CRC add 12 bytes to the data: from IHDR at 8 the next chunk is at 8 +
        // 12 + 13 = 33.
        at += 12 + length;
    }
    return data;
}

// Each row's name becomes part of the test's name and must be unique. The test also looks at it: a
// row whose settings make good.bmp fail too has to be listed in good_converts.
const t_reason_case reason_cases[] = {
    {"missing_file", "gone.bmp", [](TempDir& d) { d.write("list", "gone.bmp\n"); }, "--files-from LIST",
     "file not found",
     R"x({"input":"gone.bmp","output":null,"status":"failed","code":"missing_file","reason":"file not found",)x"},
    {"not_a_file", "folder.bmp", [](TempDir&) { std::filesystem::create_directory("in/folder.bmp"); }, "",
     "not a regular file",
     R"x({"input":"folder.bmp","output":null,"status":"failed","code":"not_a_file","reason":"not a regular file",)x"},
    {"empty_file", "empty.png", [](TempDir& d) { d.write("in/empty.png", ""); }, "", "empty file",
     R"x({"input":"empty.png","output":null,"status":"failed","code":"empty_file","reason":"empty file",)x"},
    {"text_named_png", "notes.png", [](TempDir& d) { d.write("in/notes.png", "just some text\n"); }, "",
     "unknown image format",
     R"x({"input":"notes.png","output":null,"status":"failed","code":"unknown_format","reason":"unknown image format",)x"},
    // The shipped WebP plug-in takes the file by its head and refuses the
    // rest as damaged.
    {"webp_named_jpg", "photo.jpg",
     [](TempDir& d) { d.write("in/photo.jpg", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16) + std::string(24, '\0')); }, "",
     "damaged file (data)",
     R"x({"input":"photo.jpg","output":null,"status":"failed","code":"damaged_data","reason":"damaged file (data)",)x"},
    {"other_input_format", "renamed.bmp",
     [](TempDir& d) {
         // A valid 1 × 1 grey PNG under a BMP name: a filter byte and one sample. good.bmp
         // converts under the same IFmt=1, so it is the content that gets refused, not the
         // extension.
         d.write("in/renamed.bmp", text_of(png_file{}.ihdr(1, 1, 8, 0).idat({0, 0}).iend().data));
     },
     "--set IFmt=1", "not of the chosen input format",
     R"x({"input":"renamed.bmp","output":null,"status":"failed","code":"other_input_format","reason":"not of the chosen input format",)x"},
    {"not_jpeg", "fake.jpg", [](TempDir& d) { d.write("in/fake.jpg", text_of(make_bmp24(2, 2, 1))); }, "--set OFmt=3",
     "not a JPEG file",
     R"x({"input":"fake.jpg","output":null,"status":"failed","code":"not_jpeg","reason":"not a JPEG file",)x"},
    {"unsupported", "upside.bmp",
     [](TempDir& d) {
         // A negative height in a BMP header says that the rows are stored from the top down.
         d.write("in/upside.bmp", text_of(build_bmp({.width = 1, .height = -1, .pixels = {1, 2, 3, 0}})));
     },
     "", "top-down BMP is not supported",
     R"x({"input":"upside.bmp","output":null,"status":"failed","code":"unsupported","reason":"top-down BMP is not supported",)x"},
    {"damaged_header", "bad.png", [](TempDir& d) { d.write("in/bad.png", text_of(png_with_bad_crc("IHDR"))); }, "",
     "damaged file (header)",
     R"x({"input":"bad.png","output":null,"status":"failed","code":"damaged_header","reason":"damaged file (header)",)x"},
    {"damaged_data", "bad.png", [](TempDir& d) { d.write("in/bad.png", text_of(png_with_bad_crc("IDAT"))); }, "",
     "damaged file (data)",
     R"x({"input":"bad.png","output":null,"status":"failed","code":"damaged_data","reason":"damaged file (data)",)x"},
    // A file that ends inside its image data fails, as a file without its
    // end chunk does.
    {"png_cut_in_its_data", "cut.png",
     [](TempDir& d) {
         // 40 RGB pixels and the filter byte make 121 bytes a row, and all 30 rows are there
         // before the cut.
         bytes file = png_file{}.ihdr(40, 30, 8, 2).idat(bytes(121 * 30, 7)).iend().data;
         // The 12 bytes are the empty end chunk (length, type and CRC), the 4 before them the CRC
         // of the image data chunk. The file thus stops inside that chunk.
         file.resize(file.size() - 12 - 4);
         d.write("in/cut.png", text_of(file));
     },
     "", "damaged file (data)",
     R"x({"input":"cut.png","output":null,"status":"failed","code":"damaged_data","reason":"damaged file (data)",)x"},
    {"too_large", "huge.bmp",
     [](TempDir& d) {
         // The header claims 10,000,000,000 pixels, more than 32 bits can count, while the file
         // holds four bytes of them. The expected code is too_large and not damaged_data, so the
         // size has to be judged before the missing pixels are.
         d.write("in/huge.bmp", text_of(build_bmp({.width = 100000, .height = 100000, .pixels = {1, 2, 3, 0}})));
     },
     "", "image too large for memory",
     R"x({"input":"huge.bmp","output":null,"status":"failed","code":"too_large","reason":"image too large for memory",)x"},
    {"output_exists", "a.bmp",
     [](TempDir& d) {
         d.write("in/a.bmp", text_of(make_bmp24(2, 2, 1)));
         // The content is no image, and it need not be: its being there is what makes Save=0 skip
         // the input.
         d.write("out/a.bmp", "old");
     },
     "--set Save=0", "skipped, a.bmp exists",
     R"x({"input":"a.bmp","output":null,"status":"skipped","code":"output_exists","reason":"skipped, a.bmp exists",)x"},
    {"output_up_to_date", "a.bmp",
     [](TempDir& d) {
         d.write("in/a.bmp", text_of(make_bmp24(2, 2, 1)));
         d.write("out/a.bmp", "old");
         // The output is modified a nanosecond after its input.
         const auto input_time = std::filesystem::last_write_time(d.file("out/a.bmp")) - std::chrono::nanoseconds(1);
         // The input is moved back from the time stored for the output, so the order does not
         // depend on how quickly the two writes followed each other.
         std::filesystem::last_write_time(d.file("in/a.bmp"), input_time);
     },
     "--set Save=3", "skipped, a.bmp is up to date",
     R"x({"input":"a.bmp","output":null,"status":"skipped","code":"output_up_to_date","reason":"skipped, a.bmp is up to date",)x"},
    {"output_read_only", "a.bmp",
     [](TempDir& d) {
         // With Save=1 a write-protected output counts as failed, whereas the existing outputs
         // under Save=0 and Save=3 count as skipped.
         d.write("in/a.bmp", text_of(make_bmp24(2, 2, 1)));
         ::chmod(d.write("out/a.bmp", "old").c_str(), 0444);
     },
     "--set Save=1", "a.bmp is read-only",
     R"x({"input":"a.bmp","output":null,"status":"failed","code":"output_read_only","reason":"a.bmp is read-only",)x"},
    {"no_free_name", "a.bmp",
     [](TempDir& d) {
         d.write("in/a.bmp", text_of(make_bmp24(2, 2, 1)));
         std::string taken = "a";
         // Takes a.bmp, a+.bmp and so on up to the name with 99 signs, 100 files in all. One fewer
         // would leave a free name and the input would convert.
         for (int signs = 0; signs <= 99; ++signs, taken += "+")
             d.write("out/" + taken + ".bmp", "old");
     },
     "--set Save=2", "no free name for a.bmp",
     R"x({"input":"a.bmp","output":null,"status":"failed","code":"no_free_name","reason":"no free name for a.bmp",)x"},
    // The command line refuses OFmt=8; a settings file holding it is read as it is.
    {"no_conversion_chosen", "a.bmp",
     [](TempDir& d) {
         d.write("in/a.bmp", text_of(make_bmp24(2, 2, 1)));
         // The test passes this very path to --settings. The rows that don't write it run with a
         // settings file that does not exist.
         d.write("kelvane.ini", std::string("[SImg]\nOFmt=8\n"));
     },
     "", "the settings choose no conversion",
     R"x({"input":"a.bmp","output":null,"status":"failed","code":"no_conversion_chosen","reason":"the settings choose no conversion",)x"},
};

// GoogleTest finds this through the argument's namespace and names the row in its messages;
// otherwise it would print the struct's raw bytes.
void PrintTo(const t_reason_case& c, std::ostream* out) { *out << c.name; }

class FailureReasons : public ::testing::TestWithParam<t_reason_case> {};

// Sets up the folders, lets the row add its file, runs the program through the shell with both
// outputs caught in files, then checks status, standard error, summary and report in turn. Each
// run has exactly two inputs, the row's file and good.bmp, and the counts below rest on that.
TEST_P(FailureReasons, ReachStandardErrorTheReportAndTheExitStatus)
{
    const t_reason_case& c = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    std::filesystem::create_directory(dir.file("out"));
    // One file that converts, so that the run also shows what success looks like.
    dir.write("in/good.bmp", text_of(make_bmp24(3, 2, 7)));
    // The current directory belongs to the whole process, so it is put back as soon as the row's
    // files are written.
    const auto old_path = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    c.make(dir);
    std::filesystem::current_path(old_path);
    std::string arguments = c.arguments;
    // Quoted here because the arguments are pasted into a shell command; 4 is the length of LIST.
    if (auto at = arguments.find("LIST"); at != std::string::npos)
        arguments.replace(at, 4, "'" + dir.file("list") + "'");
    // Here the list names the inputs, so good.bmp has to be added to it for the run to have its
    // two files.
    if (arguments.find("--files-from") != std::string::npos)
        dir.write("list", read_all(dir.file("list")) + "good.bmp\n");

    // In English: the reasons' English texts with the English summary.
    const std::string command = "LANGUAGE= LC_ALL=C " + std::string(KELVANE_BINARY_DIR) +
                                "/batch/kelvane-batch --settings '" + dir.file("kelvane.ini") + "' --report '" +
                                dir.file("report") + "' " + arguments + " '" + dir.file("in") + "' '" +
                                dir.file("out") + "' >'" + dir.file("stdout") + "' 2>'" + dir.file("stderr") + "'";
    // system() returns a wait status, not the exit code, which can be taken from it only if the
    // shell ended normally.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    // OFmt=8 and OFmt=3 hold for the whole run, so good.bmp, being a BMP, fails there for the same
    // reason. In the other rows the fault lies with one file.
    const bool good_converts = std::string(c.name) != "no_conversion_chosen" && std::string(c.name) != "not_jpeg";
    // A skipped file gives 1 as a failed one does, even though good.bmp was converted.
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    // Lines in list order: the names ignoring case.
    std::vector<std::string> expected_lines{std::string(c.input) + ": " + c.stderr_line + "\n"};
    if (!good_converts)
        expected_lines.push_back("good.bmp: " + std::string(c.stderr_line) + "\n");
    std::sort(expected_lines.begin(), expected_lines.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    // Compared whole, so a stray extra message fails the test too.
    EXPECT_EQ(read_all(dir.file("stderr")),
              expected_lines.size() == 1 ? expected_lines[0] : expected_lines[0] + expected_lines[1]);
    // The summary on standard output stays as it was.
    EXPECT_EQ(read_all(dir.file("stdout")),
              "Input files  2\nOutput files  " + std::to_string(good_converts ? 1 : 0) + "\n");

    // The records between the first line and the end line.
    std::istringstream report(read_all(dir.file("report")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(report, line);)
        lines.push_back(line);
    // The opening line, one record per input and the end line. It must stop the test here, as the
    // code below indexes into the lines.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines.front().starts_with(R"({"report":"kelvane-batch","shard":"1/1",)")) << lines.front();
    // done_files counts failed and skipped inputs as well, so it is 2 in each row; only
    // output_files depends on the outcome.
    EXPECT_EQ(lines.back(), R"({"end":"complete","input_files":2,"done_files":2,"output_files":)" +
                                std::to_string(good_converts ? 1 : 0) + "}");
    // The right-hand side copies both records before the old lines go away.
    lines = {lines[1], lines[2]};
    // Either order of the two records is accepted. The quotes are part of the search, so only the
    // complete name matches.
    const std::string& failed = lines[0].find("\"good.bmp\"") != std::string::npos ? lines[1] : lines[0];
    EXPECT_EQ(failed.substr(0, std::string(c.report).size()), c.report);
    EXPECT_NE(failed.find("\"milliseconds\":"), std::string::npos);
    if (good_converts) {
        // failed refers to an element of lines, so comparing addresses tells which of the two is
        // left.
        const std::string& good = &failed == &lines[0] ? lines[1] : lines[0];
        EXPECT_EQ(good.substr(0, good.find("\"milliseconds\"")),
                  R"x({"input":"good.bmp","output":"good.bmp","status":"converted","code":"none","reason":null,)x");
    }
}

// GoogleTest allows only letters, digits and underscores in these names, which rules out the file
// names as labels.
INSTANTIATE_TEST_SUITE_P(Cases, FailureReasons, ::testing::ValuesIn(reason_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A JPEG cut in its data converts, the missing part as the decoder fills
// it, and says so: on standard error, in the report and by the exit status
// of a run whose every file was converted; so does a PNG whose image data
// end before its last row. A whole JPEG says nothing.
TEST(Warnings, ACutJpegIsConvertedAndSaysItsEndIsMissing)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    const std::string whole = dir.file("in/whole.jpg");
    ASSERT_EQ(std::system(("convert -size 64x48 gradient:red-blue -quality 90 '" + whole + "'").c_str()), 0);
    const std::string bytes = read_all(whole);
    // Keeps the first 60 percent, so the headers survive and the loss falls in the image data.
    // Multiplying comes first, since 6 / 10 alone is 0 in integers.
    dir.write("in/cut.jpg", bytes.substr(0, bytes.size() * 6 / 10));
    // A whole zlib stream with 29 of the 30 rows.
    dir.write("in/short.png", text_of(png_file{}.ihdr(40, 30, 8, 2).idat(kelvane::bytes(121 * 29, 7)).iend().data));
    struct t_case {
        const char* environment;
        const char* lines;
    };
    // An empty LANGUAGE leaves the choice to LC_ALL, which it would otherwise override for
    // messages. LOCPATH points the C library at the test's own locales, so the Japanese one need
    // not be installed.
    const t_case cases[] = {
        {"LANGUAGE= LC_ALL=C ", "cut.jpg: converted, damaged data (the end is missing)\n"
                                "short.png: converted, damaged data (the end is missing)\n"},
        {"LANGUAGE= LC_ALL=ja_JP.UTF-8 LOCPATH='" KELVANE_TEST_LOCALES "' ",
         "cut.jpg: 変換しました、データが壊れています(終わりが欠けています)\n"
         "short.png: 変換しました、データが壊れています(終わりが欠けています)\n"},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.environment);
        // Otherwise the second run would meet the first one's files, and the checks for cut.bmp
        // and short.bmp could pass on those.
        std::filesystem::remove_all(dir.file("out"));
        // A report never replaces a file.
        std::filesystem::remove(dir.file("report"));
        const std::string command = std::string(c.environment) + KELVANE_BINARY_DIR +
                                    "/batch/kelvane-batch -p --quiet --settings '" + dir.file("kelvane.ini") +
                                    "' --report '" + dir.file("report") + "' '" + dir.file("in") + "' '" +
                                    dir.file("out") + "' 2>'" + dir.file("stderr") + "'";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 0);
        // Only the two short files have a line, which also shows that whole.jpg passes in silence.
        EXPECT_EQ(read_all(dir.file("stderr")), c.lines);
        EXPECT_TRUE(std::filesystem::exists(dir.file("out/cut.bmp")));
        EXPECT_TRUE(std::filesystem::exists(dir.file("out/short.bmp")));
        const std::string report = read_all(dir.file("report"));
        EXPECT_NE(
            report.find(R"x({"input":"cut.jpg","output":"cut.bmp","status":"converted","code":"none","reason":null,)x"),
            std::string::npos)
            << report;
        // Looked for in English in both runs: the report keeps one wording while standard error
        // follows the locale.
        EXPECT_NE(report.find(R"x(,"warning":"converted, damaged data (the end is missing)"})x"), std::string::npos)
            << report;
        EXPECT_NE(report.find(R"x("input":"whole.jpg")x"), std::string::npos);
        EXPECT_NE(report.find(R"x(,"warning":null})x"), std::string::npos) << report;
    }
}

// A lossless turn that cannot move the edge blocks says so; with --trim it
// cuts them and says nothing.
TEST(Warnings, ALosslessTurnTellsOfEdgeBlocksLeftInPlace)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    // 2x2 sampling makes blocks of 16 × 16 pixels. 61 is 3 * 16 + 13 and 45 is 2 * 16 + 13, so
    // both directions end in a partial block.
    ASSERT_EQ(
        std::system(
            ("convert -size 61x45 gradient:red-blue -sampling-factor 2x2 '" + dir.file("in/odd.jpg") + "'").c_str()),
        0);
    // The trailing space parts the option from --settings, which follows directly in the command.
    for (const char* trim : {"", "--trim "}) {
        SCOPED_TRACE(trim);
        std::filesystem::remove_all(dir.file("out"));
        const std::string command = "LANGUAGE= LC_ALL=C " + std::string(KELVANE_BINARY_DIR) +
                                    "/batch/kelvane-batch -p --quiet -f jpeg-rotate --rotate right " + trim +
                                    "--settings '" + dir.file("kelvane.ini") + "' '" + dir.file("in") + "' '" +
                                    dir.file("out") + "' 2>'" + dir.file("stderr") + "'";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 0);
        // An empty trim starts with its terminating zero, so that run expects the warning. The
        // status is 0 both ways.
        EXPECT_EQ(
            read_all(dir.file("stderr")),
            *trim ? ""
                  : "odd.jpg: converted, but the edge blocks could not turn and stay in place (Trim=1 cuts them)\n");
    }
}

// errno's text in the user's language and character set: the C library's
// Japanese, never question marks.
TEST(Warnings, SystemErrorsReadInTheUsersLanguage)
{
    TempDir dir;
    // A folder that is a file: ENOTDIR.
    dir.write("plain", "not a folder");
    const std::string command = "LANGUAGE= LC_ALL=ja_JP.UTF-8 LOCPATH='" KELVANE_TEST_LOCALES "' " +
                                std::string(KELVANE_BINARY_DIR) + "/batch/kelvane-batch --settings '" +
                                dir.file("kelvane.ini") + "' --save-settings '" + dir.file("plain/saved.ini") +
                                "' 2>'" + dir.file("stderr") + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    // Settings that cannot be saved end the run with 2, apart from the 1 that failed or skipped
    // files give.
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    const std::string text = read_all(dir.file("stderr"));
    EXPECT_NE(text.find("(ディレクトリではありません)"), std::string::npos) << text;
    EXPECT_EQ(text.find('?'), std::string::npos) << text;
}

}  // namespace

}  // namespace kelvane
