// The friendly options against the --set assignments they stand for, every
// bad value's message and exit status, and the settings keys' help.
#include "batch/options.h"
#include "batch/setting_values.h"
#include "records/settings_keys.h"
#include "tests/batch/batch_runner.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <cctype>
#include <set>
#include <sstream>
#include <vector>

namespace kelvane {

namespace {

// Runs the batch program on two small pictures and compares what it saves, writes, prints and
// returns. An option is checked by equivalence: saved_settings and converted take its friendly and
// its --set spelling down the same path, and the two results must match. Other tests check picture
// sizes and error text through run, while the last ones compare the help text and option table
// with the manual page and the bash completion. The helpers reuse fixed names in one temporary
// folder, so each clears its old output before it starts the program.
class BatchOptions : public ::testing::Test {
protected:
    BatchOptions()
    {
        std::filesystem::create_directory(in);
        // One picture is wider than tall and the other taller than wide, so the long side, the
        // short side and the width select different edges and a mix-up between them changes a
        // size.
        dir.write("in/wide.bmp", make_bmp24(40, 24, 3));
        dir.write("in/tall.bmp", make_bmp24(9, 31, 5));
        // A settings file that differs from the defaults where the options reach.
        dir.write("kelvane.ini", std::string("[SImg]\nOFmt=1\nQuality=75\nQuick=1\nSave=2\n"));
    }
    // Each run names the fixture's settings file, so options are laid over the same known starting
    // values. The arguments are shell text: paths need shell_quoted, and a pair of quotes passes
    // an empty value.
    BatchResult run(const std::string& arguments, batch_language language = batch_language::english)
    {
        return run_batch_program(dir, "--settings " + shell_quoted(dir.file("kelvane.ini")) + " " + arguments,
                                 language);
    }
    // The settings in effect after the options, as --save-settings writes them.
    std::string saved_settings(const std::string& options)
    {
        std::string saved = dir.file("saved.ini");
        // Without this, a run that wrote nothing would leave the previous call's file to be read,
        // and a comparison of two spellings could pass on stale text.
        std::filesystem::remove(saved);
        auto result = run(options + " --save-settings " + shell_quoted(saved));
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // so do not compile in a function that returns one.
        EXPECT_EQ(result.status, 0) << options << ": " << result.err;
        return read_all(saved);
    }
    // The files a conversion with the options writes, name and bytes.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> converted(const std::string& options)
    {
        std::string out = dir.file("out");
        // The settings file has Save=2, save under another name, so files left from an earlier
        // call would make this one write additional names beside them. The -p below makes the
        // folder again.
        std::filesystem::remove_all(out);
        auto result = run(options + " -p " + shell_quoted(in) + " " + shell_quoted(out));
        EXPECT_EQ(result.status, 0) << options << ": " << result.err;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
        for (const auto& name : folder_entries(out))
            files.emplace_back(name, read_file_bytes(out + "/" + name));
        return files;
    }

    // Must stay declared before the next member, whose initializer calls dir.file; members are
    // initialized in order of declaration. Both are therefore ready when the constructor body
    // runs.
    TempDir dir;
    std::string in = dir.file("in");
};

// Both strings are applied to the same settings file, so set_form lists only the keys that the
// friendly option has to set, including the ones it implies: "-s 12" must also set Resize=1.
struct t_friendly_case {
    const char* friendly;
    const char* set_form;
    // When true, the row costs two conversions on top of the two runs that save settings.
    bool convert;  // also compare the converted files
};

// A row holds when the whole saved files are equal, so a key that the friendly form sets and the
// --set form lacks fails it too, if its value differs from the settings file. Order within a row
// matters where both spellings touch one key, as in the last two rows.
const t_friendly_case friendly_cases[] = {
    {"-f bmp", "--set OFmt=0", true},
    {"--format=png", "--set OFmt=1", false},
    {"-fjpeg", "--set OFmt=2", true},
    {"--format jpeg-rotate", "--set OFmt=3", false},
    {"-f jpeg -q 40", "--set OFmt=2 --set Quality=40", true},
    {"-f jpeg --quality=100", "--set OFmt=2 --set Quality=100", false},
    {"-q1 -f JPG", "--set OFmt=2 --set Quality=1", false},
    // -q and --lossless set the keys of the format in effect, wherever it is chosen.
    {"-f WebP -q 80", "--set OFmt=4 --set WebPQuality=80", true},
    {"-q 0 --set OFmt=4 --lossless", "--set OFmt=4 --set WebPQuality=0 --set WebPLossless=1", true},
    {"-f avif -q 55", "--set OFmt=5 --set AVIFQuality=55", true},
    {"--lossless -f AVIF", "--set OFmt=5 --set AVIFLossless=1", true},
    {"-f jxl -q 95", "--set OFmt=6 --set JXLQuality=95", true},
    {"-f jpegxl --lossless", "--set OFmt=6 --set JXLLossless=1", true},
    {"-f jpeg-jxl", "--set OFmt=7", false},
    {"--level 0", "--set Level=0", true},
    {"--level=9", "--set Level=9", false},
    {"-s 12", "--set Size=12 --set Resize=1", true},
    {"--size=9999 --by height", "--set Size=9999 --set Resize=1 --set Vertical=1", false},
    {"-s 10 --by height --exact", "--set Size=10 --set Resize=1 --set Vertical=1 --set Quick=0", true},
    {"--by width", "--set Vertical=0", false},
    {"--raw preview", "--set RawPreview=1", true},
    {"--raw=developed", "--set RawPreview=0", false},
    {"--by long", "--set Vertical=2", false},
    {"-s 12 --by short", "--set Size=12 --set Resize=1 --set Vertical=3", true},
    {"--fit 12x9", "--set Size=12 --set BoxHeight=9 --set Vertical=4 --set Resize=1", true},
    {"-s 12x9", "--set Size=12 --set BoxHeight=9 --set Vertical=4 --set Resize=1", false},
    {"--scale 50%", "--set Size=50 --set Vertical=5 --set Resize=1", true},
    {"--scale=50", "--set Size=50 --set Vertical=5 --set Resize=1", false},
    {"--quick", "--set Quick=1", false},
    {"-s 800 --fast", "--set Size=800 --set Resize=1 --set Quick=2", true},
    {"--rotate left", "--set Turn=1 --set TurnPos=0", true},
    {"--rotate=180", "--set Turn=1 --set TurnPos=1", false},
    {"--rotate right", "--set Turn=1 --set TurnPos=2", true},
    {"--sharpen", "--set Sharp=1", true},
    {"--gray", "--set PGray=1 --set JGray=1", true},
    {"-f jpeg --gray", "--set OFmt=2 --set PGray=1 --set JGray=1", true},
    {"--progressive", "--set Progressive=1", false},
    {"-f jpeg --progressive", "--set OFmt=2 --set Progressive=1", true},
    {"--overwrite", "--set Save=1", false},
    {"--skip", "--set Save=0", false},
    {"--overwrite --rename", "--set Save=2", false},
    {"--update", "--set Save=3", false},
    {"--name '{date}_{n}'", "--set SetName=2 --set 'NamePattern={date}_{n}'", true},
    // The last one given wins, friendly or not.
    {"-f png --set OFmt=0", "--set OFmt=0", false},
    {"--set OFmt=0 -f png", "--set OFmt=1", false},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// t_friendly_case. Without it a failing row would be shown as raw bytes instead of its option
// text.
void PrintTo(const t_friendly_case& c, std::ostream* out) { *out << c.friendly; }

// One test per row, so that the rows run side by side.
class FriendlyOptions : public BatchOptions, public ::testing::WithParamInterface<t_friendly_case> {};

TEST_P(FriendlyOptions, StandForTheirSetForms)
{
    const t_friendly_case& c = GetParam();
    EXPECT_EQ(saved_settings(c.friendly), saved_settings(c.set_form));
    if (c.convert) {
        // Names and bytes are both compared, so a wrong extension fails as well as a different
        // encoding.
        EXPECT_EQ(converted(c.friendly), converted(c.set_form));
    }
}

// The rows are numbered by position in the generated test names, so inserting a row shifts the
// number of each one after it.
INSTANTIATE_TEST_SUITE_P(Rows, FriendlyOptions, ::testing::ValuesIn(friendly_cases));

// Width and height from a PNG's IHDR.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::vector<std::uint8_t>& png)
{
    // Reads four bytes, most significant first: 00 00 01 2C gives 1 * 256 + 44 = 300. Each byte is
    // widened before its shift, so a high bit cannot overflow a signed int, and at() throws on a
    // file that is too short instead of reading past its end.
    auto word = [&](std::size_t at) {
        return std::uint32_t{png.at(at)} << 24 | std::uint32_t{png.at(at + 1)} << 16 |
               std::uint32_t{png.at(at + 2)} << 8 | png.at(at + 3);
    };
    // The 8 byte signature, the chunk's 4 byte length and its 4 byte type come first, so the width
    // starts at byte 16 and the height at 20.
    return {word(16), word(20)};
}

TEST_F(BatchOptions, SizeOptionsShrinkTheWideAndTheTallPicture)
{
    // wide.bmp is 40 x 24, tall.bmp 9 x 31.
    struct Case {
        const char* options;
        // In the order of the file names, tall before wide, which is the order the checks below
        // index them in.
        std::pair<std::uint32_t, std::uint32_t> tall, wide;
    };
    // R(x) gives the side before rounding. By the long side, tall.bmp goes from 31 to 20 and its
    // width to 9 * 20 / 31 = 5.81, so 6. A box takes the tighter side: 30x6 limits both pictures
    // by height. Halves round up, 4.5 to 5 and 15.5 to 16. Pictures are not enlarged: "-s 20" goes
    // by width and leaves the 9 wide one at 9 x 31.
    const Case cases[] = {
        {"-s 20", {9, 31}, {20, 12}},          {"-s 20 --by long", {6, 20}, {20, 12}},  // R(5.81)
        {"-s 6 --by short", {6, 21}, {10, 6}},  // R(20.67)
        {"--fit 20x20", {6, 20}, {20, 12}},    {"-s 30x6", {2, 6}, {10, 6}},  // R(1.74)
        {"--fit 40x24", {7, 24}, {40, 24}},  // R(6.97); the wide one fits as it is
        {"--scale 50%", {5, 16}, {20, 12}},  // R(4.5), R(15.5)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const auto files = converted(c.options);
        // Has to stop the test, since the lines below index both files. The names end in .png
        // because the settings file chooses OFmt=1 and no row here changes it.
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].first, "tall.png");
        EXPECT_EQ(png_size(files[0].second), c.tall);
        EXPECT_EQ(png_size(files[1].second), c.wide);
    }
}

TEST_F(BatchOptions, BadValuesNameTheKeyTheValueAndWhatIsAllowed)
{
    struct Case {
        std::string arguments;
        std::string message;  // the first line of standard error
    };
    // The message lists the aliases too, in this order, so a new format name has to be added here.
    const std::string formats = "bmp, png, jpeg, jpg, jpe, jpeg-rotate, webp, avif, jxl, jpegxl, jpeg-jxl";
    const std::string codes = "0 BMP, 1 PNG, 2 JPEG, 3 lossless JPEG rotation, 4 WebP, 5 AVIF, 6 JPEG XL, 7 JPEG to "
                              "JPEG XL without loss";
    // The message names the option as typed and, in brackets, the key it would have set, so -q
    // reports WebPQuality once the format is WebP. For a box only the bad half is quoted: 0x10
    // fails as '0' on Size, 10x as '' on BoxHeight. A value without a lower case x fails as a
    // whole. A percent sign is dropped before the check, so 100% is reported as '100'.
    const Case cases[] = {
        {"-f gif", "invalid value 'gif' for --format (OFmt): allowed: " + formats},
        {"--format=TIF", "invalid value 'TIF' for --format (OFmt): allowed: " + formats},
        {"-f jpeg -q 0", "invalid value '0' for --quality (Quality): out of range; allowed: 1 to 100"},
        {"-f jpeg --quality=101", "invalid value '101' for --quality (Quality): out of range; allowed: 1 to 100"},
        {"-f jpeg -q high", "invalid value 'high' for --quality (Quality): not a whole number; allowed: 1 to 100"},
        {"-f jpeg -q 9x", "invalid value '9x' for --quality (Quality): not a whole number; allowed: 1 to 100"},
        {"-f webp -q 101", "invalid value '101' for --quality (WebPQuality): out of range; allowed: 0 to 100"},
        // The settings file's format (PNG) when the line chooses none.
        {"-q 80", "--quality does not apply to PNG output, which is lossless"},
        {"-f bmp -q 80", "--quality does not apply to BMP output, which is lossless"},
        {"-f jpeg-rotate -q 80", "--quality does not apply to jpeg-rotate output, which is lossless"},
        {"-f jpeg --lossless", "--lossless does not apply to JPEG output, which is lossy"},
        {"--lossless", "--lossless does not apply to PNG output, which is lossless"},
        {"-f jpeg-jxl --lossless", "--lossless does not apply to jpeg-jxl output, which is lossless"},
        {"--level 10", "invalid value '10' for --level (Level): out of range; allowed: 0 to 9"},
        {"--level -1", "invalid value '-1' for --level (Level): out of range; allowed: 0 to 9"},
        {"-s 0", "invalid value '0' for --size (Size): out of range; allowed: 1 to 9999"},
        {"-s 10000", "invalid value '10000' for --size (Size): out of range; allowed: 1 to 9999"},
        {"-s ''", "invalid value '' for --size (Size): not a whole number; allowed: 1 to 9999"},
        {"--by depth", "invalid value 'depth' for --by (Vertical): allowed: width, height, long, short"},
        {"--raw thumbnail", "invalid value 'thumbnail' for --raw (RawPreview): allowed: developed, preview"},
        {"--fit 1600", "invalid value '1600' for --fit: allowed: WxH, such as 1600x1200"},
        {"--fit 0x10", "invalid value '0' for --fit (Size): out of range; allowed: 1 to 9999"},
        {"--fit 10x", "invalid value '' for --fit (BoxHeight): not a whole number; allowed: 1 to 9999"},
        {"--fit 10X10", "invalid value '10X10' for --fit: allowed: WxH, such as 1600x1200"},
        {"-s 10x10000", "invalid value '10000' for --size (BoxHeight): out of range; allowed: 1 to 9999"},
        {"--scale 100%", "invalid value '100' for --scale (Size): out of range; allowed: 1 to 99"},
        {"--scale 0%", "invalid value '0' for --scale (Size): out of range; allowed: 1 to 99"},
        {"--scale half", "invalid value 'half' for --scale (Size): not a whole number; allowed: 1 to 99"},
        {"--rotate 90", "invalid value '90' for --rotate (TurnPos): allowed: left, 180, right"},
        {"--set OFmt=jpg", "invalid value 'jpg' for OFmt: not a whole number; allowed: 0 to 7 (" + codes + ")"},
        {"--set OFmt=8", "invalid value '8' for OFmt: out of range; allowed: 0 to 7 (" + codes + ")"},
        {"--set quality=300", "invalid value '300' for quality: out of range; allowed: 1 to 100"},
        {"--set Quality=99999999999", "invalid value '99999999999' for Quality: not a whole number; allowed: 1 to 100"},
        {"--set Save=4",
         "invalid value '4' for Save: out of range; allowed: 0 to 3 (0 skip, 1 overwrite, 2 save under another name, 3 "
         "overwrite only when older than the input)"},
        {"--set Sharp=on", "invalid value 'on' for Sharp: not a whole number; allowed: 0 to 1 (0 off, 1 on)"},
        {"--set Size=-5", "invalid value '-5' for Size: out of range; allowed: 0 to 9999"},
        {"--set PNum=0", "invalid value '0' for PNum: out of range; allowed: 1 to 4"},
        {"--set Sample=3", "invalid value '3' for Sample: out of range; allowed: 1 to 2 (1 1:1, 2 4:1)"},
        {"--set Nope=1", "unknown setting Nope (see --help-settings)"},
        {"--set =1", "--set needs KEY=VALUE, not =1"},
        {"--set OFmt", "--set needs KEY=VALUE, not OFmt"},
        {"--sharpen=1", "--sharpen takes no value"},
        {"--quality", "--quality needs a value"},
        {"-q", "-q needs a value"},
        {"-x", "unknown option -x"},
        {"-rx", "unknown option -x"},
        {"--formats png", "unknown option --formats"},
        {"--job 4", "unknown option --job"},
        {"--jobs 65",
         "invalid value '65' for --jobs (Threads): out of range; allowed: 0 to 64 (0 one per processor, 1 one after "
         "another)"},
        {"-jx", "invalid value 'x' for --jobs (Threads): not a whole number; allowed: 0 to 64 (0 one per processor, "
                "1 one after another)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The arguments come last so that a bare -q or --quality really has no value; placed
        // first, it would take the input folder as one.
        auto result = run(shell_quoted(in) + " " + shell_quoted(dir.file("out")) + " " + c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // The output folder does not exist and no row passes -p, yet the option's error is
        // expected and not one about the folder. Options must therefore be checked before the
        // paths are.
        EXPECT_EQ(result.err, "kelvane-batch: " + c.message + "\nTry 'kelvane-batch --help' for more information.\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
    }
    // The same check in Japanese.
    auto result =
        run("-f jpeg -q 300 " + shell_quoted(in) + " " + shell_quoted(dir.file("out")), batch_language::japanese);
    // The status and the names of option and key stay the same in the other language; only the
    // wording around them changes.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "kelvane-batch: --quality (Quality) の値 '300' は範囲外です: 使える値: 1～100\n"
                          "詳しくは 'kelvane-batch --help' を実行してください。\n");
}

TEST_F(BatchOptions, TextKeysTakeAnyText)
{
    // The history keeps its non-empty items in order, as the window's box does.
    std::string settings = saved_settings("--set ISPath=/photos/2024 --set oh7=/out --set SPI=/plugins=x");
    // OH7 was the only item set, so with the empty ones dropped it is saved as OH0; its key was
    // also given in lower case. The text for SPI contains an equals sign, so an assignment must be
    // split at the first one only.
    for (const char* line : {"ISPath=/photos/2024\n", "OH0=/out\n", "SPI=/plugins=x\n"})
        EXPECT_NE(settings.find(line), std::string::npos) << line << " in\n" << settings;
}

TEST(BatchSettingsHelp, EveryKeyWithItsMeaningRangeAndDefault)
{
    const std::string help = settings_help();
    for (const auto& entry : setting_keys()) {
        SCOPED_TRACE(entry.key);
        const t_key_help* key_help = find_key_help(entry.key);
        // Stops the test before key_help is dereferenced below.
        ASSERT_NE(key_help, nullptr);
        // Text and colour keys carry their default inside this string; numeric keys have theirs
        // checked separately further down.
        std::string range = entry.text     ? std::string("any text; default empty")
                            : entry.colour ? std::string("RRGGBB, six hexadecimal digits; default FFFFFF")
                                           : std::to_string(entry.lowest) + " to " + std::to_string(entry.highest);
        // The line break and two blanks before the key and the blank after it make this match a
        // whole key at the start of a row, so looking for Quality does not stop at WebPQuality.
        std::size_t at = help.find("\n  " + std::string(entry.key) + " ");
        ASSERT_NE(at, std::string::npos);
        // An entry is two rows long. The inner search starts after the line break that the match
        // began with and finds the end of the first row, the outer one the end of the second, so
        // text from the next key cannot satisfy the checks.
        std::size_t end = help.find('\n', help.find('\n', at + 1) + 1);
        const std::string rows = help.substr(at, end - at);
        EXPECT_NE(rows.find(key_help->meaning), std::string::npos) << rows;
        EXPECT_NE(rows.find(range), std::string::npos) << rows;
        if (!entry.text && !entry.colour) {
            EXPECT_NE(rows.find("default " + std::to_string(entry.default_value)), std::string::npos) << rows;
            // A default outside its own range would make the untouched setting unsettable.
            EXPECT_GE(entry.default_value, entry.lowest);
            EXPECT_LE(entry.default_value, entry.highest);
        }
    }
    // These keys are looked up by name, and each history is expected as a single row for its eight
    // keys.
    for (const char* key : {"ISPath", "OSPath", "ILPath", "OLPath", "IH0 ... IH7", "OH0 ... OH7"})
        EXPECT_NE(help.find("\n  " + std::string(key) + " "), std::string::npos) << key;
}

// The words of a text, split at blanks, quotes and commas; groff's "\-" is "-".
std::set<std::string> words_of(std::string text)
{
    // There is no step expression: after the replacement, at stands on the new "-", and the next
    // search goes on from there.
    for (std::size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;)
        text.replace(at, 2, "-");
    std::set<std::string> words;
    std::string word;
    // The added blank ends the last word, which would otherwise never be inserted. An equals sign
    // is no separator, so "Quality=" stays one word, which the completion check relies on.
    for (char c : text + " ") {
        if (c == ' ' || c == '\n' || c == '\t' || c == '"' || c == ',' || c == '(' || c == ')') {
            if (!word.empty())
                words.insert(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// The manual page and the bash completion name every option and every key.
TEST(BatchDocuments, ManPageAndCompletionKnowEveryOptionAndKey)
{
    // The macro is joined to the path as adjacent string literals, so it has to expand to a
    // literal itself.
    const auto man_page = words_of(read_all(KELVANE_SOURCE_DIR "/man/kelvane-batch.1"));
    const auto completion = words_of(read_all(KELVANE_SOURCE_DIR "/resources/kelvane-batch.bash-completion"));
    // An empty set gives one failure here instead of one for every option and key.
    ASSERT_FALSE(man_page.empty());
    ASSERT_FALSE(completion.empty());
    for (const auto& option : batch_option_table()) {
        const std::string name = std::string("--") + option.long_name;
        EXPECT_TRUE(man_page.contains(name)) << name;
        EXPECT_TRUE(completion.contains(name)) << name;
        // An option without a short name has zero here. Short names are looked up in the manual
        // page only.
        if (option.short_name) {
            EXPECT_TRUE(man_page.contains(std::string("-") + option.short_name)) << option.short_name;
        }
    }
    std::vector<std::string> keys;
    for (const auto& entry : setting_keys())
        keys.push_back(entry.key);
    // The first and the last key stand for each history.
    for (const char* key : {"ISPath", "OSPath", "ILPath", "OLPath", "IH0", "IH7", "OH0", "OH7"})
        keys.push_back(key);
    for (const auto& key : keys) {
        EXPECT_TRUE(man_page.contains(key)) << key;
        // The completion has to list a key together with its equals sign, while the manual page
        // needs the bare name.
        EXPECT_TRUE(completion.contains(key + "=")) << key;
    }
}

// A form of the command line as words: lower case, "_" as "-", without the
// brackets and ellipses that mark optional and repeated words.
std::string form_words(const std::string& form)
{
    // For example "[OPTION]... OUTPUT_FOLDER" becomes "option output-folder". Stream extraction
    // also collapses runs of blanks, so indentation and line layout do not count in a comparison.
    std::string words;
    std::istringstream split(form);
    for (std::string word; split >> word;) {
        std::string plain;
        for (char c : word)
            if (c != '[' && c != ']' && c != '.')
                plain += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A word made only of brackets and dots, such as a separate "...", leaves nothing and must
        // not add a second blank.
        if (!plain.empty())
            words += (words.empty() ? "" : " ") + plain;
    }
    return words;
}

// The forms of "Usage:" in --help, one a line up to the first empty line.
std::vector<std::string> help_forms(const std::string& help)
{
    std::vector<std::string> forms;
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line) && !line.empty()) {
        // Only the first line may carry the label, whose length is 6. The blanks left after it
        // disappear in form_words.
        if (forms.empty() && line.rfind("Usage:", 0) == 0)
            line.erase(0, 6);
        forms.push_back(form_words(line));
    }
    return forms;
}

// The forms of the manual page's SYNOPSIS, separated by .br; the font
// macros dropped and groff's "\-" read as "-".
std::vector<std::string> synopsis_forms(const std::string& page)
{
    std::vector<std::string> forms;
    std::istringstream lines(page);
    std::string line, form;
    bool inside = false;
    while (std::getline(lines, line)) {
        // A section heading either opens the synopsis or, once inside, ends the reading, so later
        // sections add no forms. This and the .br test must come before the macro stripping, which
        // would erase what they look for.
        if (line.rfind(".SH", 0) == 0) {
            if (inside)
                break;
            inside = line == ".SH SYNOPSIS";
            continue;
        }
        if (!inside)
            continue;
        if (line == ".br") {
            forms.push_back(form_words(form));
            form.clear();
            continue;
        }
        // Cuts the macro up to the first blank and keeps its arguments, so ".B word" leaves "
        // word". A macro without arguments loses the whole line.
        if (line.rfind('.', 0) == 0)
            line.erase(0, line.find(' ') == std::string::npos ? line.size() : line.find(' '));
        for (std::size_t at = 0; (at = line.find("\\-", at)) != std::string::npos;)
            line.replace(at, 2, "-");
        // A form may be spread over several source lines, one for each font, so pieces are joined
        // with a blank until .br ends the form.
        form += " " + line;
    }
    // The last form has no .br after it and would be lost without this.
    if (!form.empty())
        forms.push_back(form_words(form));
    return forms;
}

// Every form of the command line that --help shows, the manual page shows.
TEST(BatchDocuments, ManPageSynopsisShowsTheFormsOfHelp)
{
    const std::vector<std::string> help = help_forms(batch_usage());
    // Keeps front() below from being called on an empty vector, and keeps two empty lists from
    // counting as agreement.
    ASSERT_GE(help.size(), 3u);
    EXPECT_EQ(help.front(), "kelvane-batch option input output-folder");
    // Vectors compare element by element, so the manual page must show the same forms in the same
    // order as the help.
    EXPECT_EQ(synopsis_forms(read_all(KELVANE_SOURCE_DIR "/man/kelvane-batch.1")), help);
}

TEST(BatchDocuments, CompletionOffersTheValuesOfEachOption)
{
    struct Case {
        // Pasted unquoted into a bash array, so '' is an empty word still to be typed. The equals
        // sign stands alone because bash, with its usual word breaks, hands "--format=jpeg" to a
        // completion function as three words.
        std::string words;  // the command line so far, the last word being completed
        std::string offered;
    };
    // An empty offer is an expected result too: --fit and -q take free values. With "=" as the
    // last word the values must already be offered, and a key in lower case must work like its
    // listed spelling.
    const Case cases[] = {
        {"--form", "--format"},
        {"--help", "--help --help-settings"},
        {"-f ''", "bmp png jpeg jpeg-rotate webp avif jxl jpeg-jxl"},
        {"--format = jpeg", "jpeg jpeg-rotate jpeg-jxl"},
        {"--by ''", "width height long short"},
        {"--raw ''", "developed preview"},
        {"--set Vertical = ''", "0 1 2 3 4 5"},
        {"--fit ''", ""},
        {"--rotate ''", "left right 180"},
        {"--shard ''", "auto"},
        {"--set Qual", "Quality="},
        {"--set OFmt =", "0 1 2 3 4 5 6 7"},
        {"--set AVIFSample =", "0 1 2"},
        {"--set JXLEffort = ''", "1 2 3 4 5 6 7 8 9"},
        {"--set save = ''", "0 1 2 3"},
        {"--set Level = 1", "1"},
        {"-q ''", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        TempDir dir;
        // Calls the completion function the way bash would, with the index pointing at the last
        // word: "--set save = ''" makes five words with the program name, so COMP_CWORD is 4. The
        // star form joins the replies with blanks into one string, and printf adds no line break,
        // so the output can be compared exactly.
        const std::string script = "source " +
                                   shell_quoted(KELVANE_SOURCE_DIR "/resources/kelvane-batch.bash-completion") +
                                   "; COMP_WORDS=(kelvane-batch " + c.words +
                                   "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kelvane_batch; "
                                   "printf '%s' \"${COMPREPLY[*]}\"";
        dir.write("complete.sh", script);
        // Names bash explicitly, since std::system starts the plain command shell, which need not
        // have arrays.
        const std::string command =
            "bash " + shell_quoted(dir.file("complete.sh")) + " >" + shell_quoted(dir.file("out"));
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(read_all(dir.file("out")), c.offered);
    }
}

}  // namespace

}  // namespace kelvane
