// kelvane-batch as a user runs it: exit status, what goes to standard output
// and standard error, and the files it writes.
#include "batch/batch_events.h"
#include "run/folder_list.h"
#include "run/run.h"
#include "platform/terminal.h"
#include "tests/batch/batch_runner.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>
#include <sstream>

namespace kelvane {

namespace {

// Runs kelvane-batch on small bitmaps in a temporary folder and compares its exit status, its two
// output streams and the files it leaves. The BatchCli fixture prepares two inputs and an output
// folder, and its run method puts a settings file of the test's own before the arguments, then
// goes through run_batch_program. The statuses expected are 0 for a run without failures, 1 when a
// file was not converted and 2 when nothing ran. The BatchInterrupt tests work differently: they
// call start_batch or the platform functions inside the test process, so that a signal can be
// raised at a known moment.
class BatchCli : public ::testing::Test {
protected:
    BatchCli()
    {
        std::filesystem::create_directory(in);
        std::filesystem::create_directory(out);
        // b is written before a, so the order expected later, a first, is not simply the order of
        // creation.
        dir.write("in/b.bmp", make_bmp24(4, 2, 1));
        dir.write("in/a.bmp", make_bmp24(3, 3, 2));
    }
    // environment: variable assignments put before the program.
    BatchResult run(const std::string& arguments, const std::string& environment = "",
                    batch_language language = batch_language::japanese)
    {
        // The settings file does not exist until a test writes kelvane.ini, so most tests see only
        // what their own arguments set. Messages come in Japanese unless a test asks for English,
        // which the tests comparing error texts do.
        return run_batch_program(dir, "--settings " + shell_quoted(settings) + " " + arguments, language, environment);
    }

    // dir has to stay above the three paths: members are initialised in the order of declaration,
    // and each path is built by calling dir.file.
    TempDir dir;
    std::string in = dir.file("in");
    std::string out = dir.file("out");
    std::string settings = dir.file("kelvane.ini");
};

TEST_F(BatchCli, ConvertsAndPrintsTheSummary)
{
    auto result = run(shell_quoted(in) + " " + shell_quoted(out));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "入力ファイル数  2\n出力ファイル数  2\n");
    EXPECT_EQ(result.err, "");
    // From BMP to BMP with no settings changed, the output is the input byte for byte, so the
    // fixture's generator also serves as the expected result.
    EXPECT_EQ(read_file_bytes(out + "/a.bmp"), make_bmp24(3, 3, 2));
    EXPECT_FALSE(std::filesystem::exists(settings));  // never written

    // Same names again under "don't save": both fail.
    result = run("--set Save=0 " + shell_quoted(in) + " " + shell_quoted(out));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "入力ファイル数  2\n出力ファイル数  0\n");
}

TEST_F(BatchCli, NothingRanStatuses)
{
    struct Case {
        std::string arguments;
        std::string error;
    };
    // A folder that exists but holds nothing gets another message than a missing one, so both are
    // among the cases.
    std::filesystem::create_directory(dir.file("empty"));
    const Case cases[] = {
        {"", "an INPUT and an OUTPUT_FOLDER are needed"},
        {"--bogus " + shell_quoted(in) + " " + shell_quoted(out), "unknown option --bogus"},
        {"--set Nope=1 " + shell_quoted(in) + " " + shell_quoted(out), "unknown setting Nope"},
        {"--set \xE3\x81\x82=1 " + shell_quoted(in) + " " + shell_quoted(out), "unknown setting \xE3\x81\x82"},
        {shell_quoted(dir.file("missing")) + " " + shell_quoted(out),
         "kelvane-batch: " + dir.file("missing") + ": no such file or folder\n"},
        {shell_quoted(in) + " ''", "kelvane-batch: : no such folder (-p makes it)\n"},
        {shell_quoted(dir.file("empty")) + " " + shell_quoted(out),
         "kelvane-batch: " + dir.file("empty") + ": no files to convert\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto result = run(c.arguments, "", batch_language::english);
        EXPECT_EQ(result.status, 2);
        // Only a part of the message is looked for, as some cases give just the middle of the
        // line. Standard output must stay empty, so that a script reading it never takes an error
        // for a result.
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(BatchCli, ListDryRunAndSavedSettings)
{
    auto listed = run("--list " + shell_quoted(in));
    EXPECT_EQ(listed.status, 0);
    std::istringstream lines(listed.out);
    std::string line;
    std::getline(lines, line);
    // A 3 by 3 picture of 24 bits needs far less than 1024 bytes, so the size column is rounded up
    // to 1 and not down to 0.
    EXPECT_TRUE(line.starts_with("a.bmp\t1 KB\t")) << line;
    // Three tabs make four columns, with the name first. FilesFromFreezesTheList feeds such lines
    // back through --files-from.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3);
    std::getline(lines, line);
    EXPECT_TRUE(line.starts_with("b.bmp\t")) << line;

    auto dry = run("--dry-run --set SetName=1 --set PNum=2 --set SNum=7 --name-base p " + shell_quoted(in) + " " +
                   shell_quoted(out));
    EXPECT_EQ(dry.status, 0);
    // SNum=7 is the first number and PNum=2 the count of digits: a.bmp takes 7, written 07, and
    // b.bmp the next, 08.
    EXPECT_EQ(dry.out, "a.bmp\tp07.bmp\nb.bmp\tp08.bmp\n");
    EXPECT_TRUE(folder_entries(out).empty());

    std::string saved = dir.file("saved.ini");
    // The settings file keeps its reading rules: a stored 300 is 44 in 8 bits.
    dir.write("kelvane.ini", std::string("[SImg]\nQuality=300\n"));
    // No folders are given, as saving the settings is the whole job. The saved file joins two
    // sources: OFmt and IH0 come from the command line, Quality from the kelvane.ini just written,
    // where 300 - 256 leaves 44.
    auto save = run("--set OFmt=1 --set IH0=/photos --save-settings " + shell_quoted(saved));
    EXPECT_EQ(save.status, 0);
    std::string text = read_all(saved);
    // Each string is a block of neighbouring lines, so a match proves the order of the keys and
    // their section as well as the values. A new key inside a block means changing the string
    // here.
    for (const char* key :
         {"[Awin]\nTop=0\nIPSet=0\nOPSet=0\nEndMes=0\nISPath=\nOSPath=\nILPath=\nOLPath=\n"
          "IH0=/photos\nIH1=\n",
          "[SImg]\nIFmt=0\nOFmt=1\n", "Quality=44\n",
          "Save=2\nThreads=0\nExifTurn=1\nToSRGB=1\nKeepExif=0\nDropGPS=0\nAlphaBG=0\nAlphaColor="
          "FFFFFF\nRawPreview=0\nBoxHeight=0\nNamePattern=\nTrim=0\nPixPerByte=4096\nFrames=0\n[Path]\nSPI=\n"})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
}

// The 99th "+" name is the last: the dry run shows it and the run writes
// it; once it is taken too, the dry run shows no name and the run fails.
TEST_F(BatchCli, DryRunAndRunGiveTheNinetyNinthPlusNameAndNoMore)
{
    // The fixture has already made this folder. create_directory then returns false and raises no
    // error.
    std::filesystem::create_directory(out);
    auto plus = [](int signs) { return "a" + std::string(static_cast<std::size_t>(signs), '+') + ".bmp"; };
    // Signs 0 to 98 take a.bmp and the first 98 plus names, 99 files in all, so the name with 99
    // signs is the only one left within the limit.
    for (int signs = 0; signs <= 98; ++signs)
        dir.write("out/" + plus(signs), "old");
    const std::string folders = shell_quoted(in) + " " + shell_quoted(out);

    auto dry = run("--dry-run --rename " + folders);
    EXPECT_EQ(dry.status, 0) << dry.err;
    // The dry run writes nothing, so the run that follows still finds the 99th name free and must
    // choose the same one.
    EXPECT_EQ(dry.out, "a.bmp\t" + plus(99) + "\nb.bmp\tb.bmp\n");
    auto converted = run("--rename " + folders, "", batch_language::english);
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(read_file_bytes(out + "/" + plus(99)), make_bmp24(3, 3, 2));
    EXPECT_EQ(read_all(out + "/" + plus(98)), "old");

    // The run before wrote b.bmp. With that gone, b.bmp gets its plain name again and only a.bmp
    // is in trouble.
    std::filesystem::remove(out + "/b.bmp");
    dry = run("--dry-run --rename " + folders);
    // A file that gets no name still has its line, with nothing after the tab, and the dry run
    // does not fail over it.
    EXPECT_EQ(dry.out, "a.bmp\t\nb.bmp\tb.bmp\n");
    auto refused = run("--rename " + folders, "", batch_language::english);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "Input files  2\nOutput files  1\n");
    EXPECT_EQ(refused.err, "a.bmp: no free name for a.bmp\n");
    // The a names with 0 to 99 signs are 100 files, and b.bmp makes 101: the refused file left
    // nothing behind.
    EXPECT_EQ(folder_entries(out).size(), 101u);
}

std::vector<std::string> lines_of(const std::string& text)
{
    // The newline that ends the text adds no empty last line: "a\nb\n" gives two lines, and an
    // empty text gives none. The counts of lines in the tests rely on this.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(BatchCli, UpdateConvertsOnlyTheInputsNewerThanTheirOutputs)
{
    dir.write("in/c.bmp", make_bmp24(2, 5, 3));
    namespace fs = std::filesystem;
    // An hour back, so that a file written during the test has a time clearly apart from the ones
    // set by hand. That is how an output written again would be noticed.
    const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"a", "b", "c"})
        fs::last_write_time(in + "/" + name + ".bmp", base);
    const std::string folders = " " + shell_quoted(in) + " " + shell_quoted(out);
    // No output exists yet, so --update has nothing to compare with and converts all three.
    auto first = run("--update -f png" + folders, "", batch_language::english);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "Input files  3\nOutput files  3\n");
    EXPECT_EQ(folder_entries(out), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    // The outputs are set exactly one second after their inputs instead of being left at the time
    // of writing, which gives the later comparisons fixed distances.
    for (const char* name : {"a", "b", "c"})
        fs::last_write_time(out + "/" + name + ".png", base + std::chrono::seconds(1));
    const std::string a_png = read_all(out + "/a.png");
    const std::string b_png = read_all(out + "/b.png");

    // Nothing changed: nothing is converted, and each file says why.
    auto second = run("--update -f png" + folders, "", batch_language::english);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "Input files  3\nOutput files  0\n");
    EXPECT_EQ(second.err, "a.bmp: skipped, a.png is up to date\nb.bmp: skipped, b.png is up to date\n"
                          "c.bmp: skipped, c.png is up to date\n");
    // Unchanged times show that the skipped outputs were not even rewritten with the same bytes.
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(fs::last_write_time(out + "/" + name + ".png"), base + std::chrono::seconds(1)) << name;

    // b is changed after its output was written; c is modified at the very
    // time of its output, which is not older.
    dir.write("in/b.bmp", make_bmp24(4, 2, 9));
    // One nanosecond past the output is enough to count as newer. A comparison in whole seconds
    // would find the two times equal and leave b out.
    fs::last_write_time(in + "/b.bmp", base + std::chrono::seconds(1) + std::chrono::nanoseconds(1));
    fs::last_write_time(in + "/c.bmp", base + std::chrono::seconds(1));
    auto dry = run("-n --update -f png" + folders, "", batch_language::english);
    EXPECT_EQ(dry.status, 0);
    // The dry run makes the same choice as the run after it: a and c show no name because they
    // would be skipped. Its status is still 0, where the run gives 1 for the skipped files.
    EXPECT_EQ(dry.out, "a.bmp\t\nb.bmp\tb.png\nc.bmp\t\n");
    auto third = run("--update -f png" + folders, "", batch_language::english);
    EXPECT_EQ(third.status, 1);
    EXPECT_EQ(third.out, "Input files  3\nOutput files  1\n");
    EXPECT_EQ(third.err, "a.bmp: skipped, a.png is up to date\nc.bmp: skipped, c.png is up to date\n");
    EXPECT_EQ(read_all(out + "/a.png"), a_png);
    // The new input has the same size but another last argument to make_bmp24, so the picture
    // differs and an output left from the first run would be caught.
    EXPECT_NE(read_all(out + "/b.png"), b_png);
    EXPECT_EQ(folder_entries(out), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

TEST_F(BatchCli, ShardsOfADryRunMakeUpTheWholeDryRun)
{
    for (int i = 0; i < 12; ++i)
        dir.write("in/f" + std::to_string(i) + ".bmp", make_bmp24(2, 2));
    const std::string folders =
        " --set SetName=1 --set PNum=2 --name-base n " + shell_quoted(in) + " " + shell_quoted(out);
    auto whole = run("--dry-run" + folders);
    ASSERT_EQ(whole.status, 0);
    auto whole_lines = lines_of(whole.out);
    // The 12 files made here and the fixture's a.bmp and b.bmp.
    ASSERT_EQ(whole_lines.size(), 14u);
    struct Case {
        std::string arguments, environment;
    };
    const Case cases[] = {
        {"--shard 1/3", ""},
        {"--shard 2/3", ""},
        {"--shard 3/3", ""},
    };
    // The same three shards, taken from a scheduler's variables. Slurm task ids need not start at
    // 1: id 4 with minimum 4 is shard 1 of 3, and id 5 between 4 and 6 is 5 - 4 + 1 = 2 of 6 - 4 +
    // 1 = 3. A Kubernetes completion index starts at 0, so 2 is the third shard.
    const Case automatic[] = {
        {"--shard auto", "SLURM_ARRAY_TASK_ID=4 SLURM_ARRAY_TASK_MIN=4 SLURM_ARRAY_TASK_COUNT=3"},
        {"--shard auto", "SLURM_ARRAY_TASK_ID=5 SLURM_ARRAY_TASK_MIN=4 SLURM_ARRAY_TASK_MAX=6"},
        {"--shard auto --shards 3", "JOB_COMPLETION_INDEX=2"},
    };
    // The braces turn both arrays into pointers, which lose their length. The inner loop counts to
    // 3 by itself, so each array must keep exactly three cases.
    for (const auto* set : {cases, automatic}) {
        std::vector<std::string> together;
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(set[k].arguments + " " + set[k].environment);
            auto part = run("--dry-run " + set[k].arguments + folders, set[k].environment);
            EXPECT_EQ(part.status, 0) << part.err;
            auto lines = lines_of(part.out);
            EXPECT_FALSE(lines.empty());
            // In the whole run's order, with the whole run's numbers.
            EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(), [&](const auto& a, const auto& b) {
                // The position in the whole run's list is the sort key. A line that is not in that
                // list would get the end position, and the comparison of the joined lines below
                // then fails on it.
                return std::find(whole_lines.begin(), whole_lines.end(), a) <
                       std::find(whole_lines.begin(), whole_lines.end(), b);
            }));
            together.insert(together.end(), lines.begin(), lines.end());
        }
        std::sort(together.begin(), together.end());
        std::sort(whole_lines.begin(), whole_lines.end());
        // Equal sorted lists mean that each file falls into exactly one shard and keeps its
        // number: a file in two shards would appear twice, a forgotten one not at all.
        EXPECT_EQ(together, whole_lines);
    }
}

// Two inputs into one folder number on from each other; shards of that run
// together write what it writes.
TEST_F(BatchCli, ShardsOfSeveralInputsNumberAsOneRun)
{
    std::filesystem::create_directory(dir.file("more"));
    for (int i = 0; i < 6; ++i) {
        // The last argument varies the picture with i, so that the comparison of bytes at the end
        // also notices two files that have exchanged their numbers.
        dir.write("in/f" + std::to_string(i) + ".bmp", make_bmp24(2, 2, static_cast<std::uint8_t>(i)));
        dir.write("more/g" + std::to_string(i) + ".bmp", make_bmp24(3, 1, static_cast<std::uint8_t>(i)));
    }
    const std::string options = "--set SetName=1 --set PNum=2 --set Save=2 --name-base n ";
    const std::string inputs = shell_quoted(in) + " " + shell_quoted(dir.file("more")) + " ";
    std::string whole = dir.file("whole"), shared = dir.file("shared");
    std::filesystem::create_directory(whole);
    std::filesystem::create_directory(shared);
    auto run_whole = run(options + inputs + shell_quoted(whole));
    ASSERT_EQ(run_whole.status, 0) << run_whole.err;
    // This dry run comes before any shard has written to the shared folder, so its names are those
    // for an empty output folder.
    auto dry_whole = run("--dry-run " + options + inputs + shell_quoted(shared));
    // The first folder has 8 files, the second 6. With two digits the names are n00 to n07 and
    // then n08 to n13, so no file of the second folder replaces one of the first.
    ASSERT_EQ(folder_entries(whole).size(), 14u);
    std::vector<std::string> dry_lines;
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        SCOPED_TRACE(shard);
        // From the second shard on, the shared folder already holds the outputs of earlier shards.
        // The names shown must not depend on them, or the joined lines would differ from the whole
        // dry run.
        auto dry = run(std::string("--dry-run --shard ") + shard + " " + options + inputs + shell_quoted(shared));
        auto lines = lines_of(dry.out);
        dry_lines.insert(dry_lines.end(), lines.begin(), lines.end());
        auto part = run(std::string("--shard ") + shard + " " + options + inputs + shell_quoted(shared));
        // Only status 2, nothing ran, is ruled out here. Whether the shards did their work is
        // judged by comparing the folders below.
        EXPECT_LE(part.status, 1) << part.err;
    }
    auto whole_lines = lines_of(dry_whole.out);
    std::sort(whole_lines.begin(), whole_lines.end());
    std::sort(dry_lines.begin(), dry_lines.end());
    EXPECT_EQ(dry_lines, whole_lines);
    EXPECT_EQ(folder_entries(shared), folder_entries(whole));
    for (const auto& name : folder_entries(whole))
        EXPECT_EQ(read_file_bytes(shared + "/" + name), read_file_bytes(whole + "/" + name)) << name;
}

TEST_F(BatchCli, FilesFromFreezesTheList)
{
    auto listed = run("--list " + shell_quoted(in));
    ASSERT_EQ(listed.status, 0);
    // The listing is used as it was printed, with its columns for size and the rest, so reading
    // the list has to stop at the first tab of a line.
    std::string list = dir.write("list", listed.out);
    // The folder changes after the list was made.
    dir.write("in/c.bmp", make_bmp24(1, 1));
    std::filesystem::remove(in + "/b.bmp");
    auto result = run("--files-from " + shell_quoted(list) + " " + shell_quoted(in) + " " + shell_quoted(out));
    // b.bmp is in the list but gone from the folder, so it counts as an input that failed. c.bmp
    // came after the list was made and is not converted.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "入力ファイル数  2\n出力ファイル数  1\n");
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{"a.bmp"});

    // The list's own order, NUL-separated, numbers from it.
    dir.write("names", std::string("c.bmp\0a.bmp\0", 12));
    auto dry = run("--dry-run --files-from " + shell_quoted(dir.file("names")) +
                   " --set SetName=1 --set Save=1 --name-base n " + shell_quoted(in) + " " + shell_quoted(out));
    EXPECT_EQ(dry.status, 0);
    // c.bmp gets number 0 although a.bmp sorts before it, as the numbers follow the list and not
    // the folder.
    EXPECT_EQ(dry.out, "c.bmp\tn0.bmp\na.bmp\tn1.bmp\n");

    // A shard that holds none of the files has converted all of its files.
    dir.write("only-a", "a.bmp\n");
    auto empty = run("--files-from " + shell_quoted(dir.file("only-a")) + " --shard 2/2 " + shell_quoted(in) + " " +
                     shell_quoted(out));
    // The only file of the list belongs to shard 1. An array job with more tasks than files would
    // otherwise report failed tasks for want of work.
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "入力ファイル数  0\n出力ファイル数  0\n");
    EXPECT_EQ(empty.err, "");
}

// Every file below the folder with its bytes, by its path below it.
std::map<std::string, std::vector<std::uint8_t>> tree_files(const std::string& folder)
{
    // The map is ordered by path, so == compares two trees whatever order the folders were read
    // in. Folders have no entry of their own: trees that differ only by an empty folder count as
    // equal.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = read_file_bytes(entry.path().string());
    return files;
}

// With -r the list holds paths below the input folder, as --list -r prints
// them: the run from it, whole or in shards, gives the -r run's tree.
TEST_F(BatchCli, FilesFromWithRecursiveGivesTheTreeOfOneRun)
{
    for (const char* folder : {"in/sub", "in/sub/deeper", "in/other", "in/no pictures"})
        std::filesystem::create_directories(dir.file(folder));
    dir.write("in/sub/a.bmp", make_bmp24(2, 5, 3));
    dir.write("in/sub/deeper/a.bmp", make_bmp24(5, 2, 4));
    // The tab that separates the list's columns is part of this name. --list writes it as a
    // backslash and t, and the run from the list has to turn it back to find the file.
    dir.write("in/sub/deeper/tab\tname.bmp", make_bmp24(1, 1, 5));
    dir.write("in/other/c.bmp", make_bmp24(3, 1, 6));
    dir.write("in/no pictures/notes.txt", "not a picture");
    // With -p the output folders whole and shared need not be made beforehand.
    const std::string options = "--set SetName=1 --set PNum=2 --name-base n -p ";
    auto whole = run("-r " + options + shell_quoted(in) + " " + shell_quoted(dir.file("whole")));
    ASSERT_EQ(whole.status, 0) << whole.err;
    auto listed = run("--list -r " + shell_quoted(in));
    ASSERT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find("sub/deeper/tab\\tname.bmp\t"), std::string::npos) << listed.out;
    const std::string list = dir.write("tree.list", listed.out);
    const std::string from_list = "-r --files-from " + shell_quoted(list) + " " + options + shell_quoted(in) + " ";

    auto listed_run = run(from_list + shell_quoted(out));
    EXPECT_EQ(listed_run.status, 0) << listed_run.err;
    EXPECT_EQ(listed_run.out, whole.out);
    const auto expected = tree_files(dir.file("whole"));
    // Two files in the input folder itself, one in sub, two in sub/deeper and one in other. The
    // text file is no input.
    EXPECT_EQ(expected.size(), 6u);
    // The numbers start again in each folder: n01 is the second file of sub/deeper, however many
    // files the other folders hold.
    EXPECT_TRUE(expected.contains("sub/deeper/n01.bmp"));
    EXPECT_EQ(tree_files(out), expected);
    for (const char* shard : {"1/2", "2/2"}) {
        auto part = run(from_list + "--shard " + shard + " " + shell_quoted(dir.file("shared")));
        EXPECT_EQ(part.status, 0) << part.err;
    }
    // Both shards write into one tree, and a file left out, given another number or put in another
    // folder would make the maps differ.
    EXPECT_EQ(tree_files(dir.file("shared")), expected);

    struct Case {
        std::string entry, error;
    };
    // The form of the path decides, not whether it leads anywhere: sub/./a.bmp and sub//a.bmp
    // would both reach a file that exists. The others climb out of the folder, start at the root
    // or end without a file name.
    const Case refused[] = {
        {"../a.bmp", "entry 1 is not a path below the input folder: ../a.bmp"},
        {"sub/./a.bmp", "entry 1 is not a path below the input folder: sub/./a.bmp"},
        {"/etc/passwd", "entry 1 is not a path below the input folder: /etc/passwd"},
        {"sub//a.bmp", "entry 1 is not a path below the input folder: sub//a.bmp"},
        {"sub/", "entry 1 is not a path below the input folder: sub/"},
    };
    std::filesystem::create_directory(dir.file("refused"));
    for (const Case& c : refused) {
        SCOPED_TRACE(c.entry);
        dir.write("bad.list", c.entry + "\n");
        auto result = run("-r --files-from " + shell_quoted(dir.file("bad.list")) + " " + shell_quoted(in) + " " +
                              shell_quoted(dir.file("refused")),
                          "", batch_language::english);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // The list is checked before anything is written, so a refused entry leaves no output.
    EXPECT_TRUE(folder_entries(dir.file("refused")).empty());
}

// -j is the Threads key: saved as such, the last of -j and --set winning;
// a run with it converts every file; a value that is no count is refused.
TEST_F(BatchCli, JobsSetThreads)
{
    struct Case {
        std::string arguments, saved_line;
    };
    // In the last two cases -j and --set name the same key in both orders, which shows that
    // position decides and not the kind of option.
    const Case saved[] = {
        {"-j 3", "Threads=3\n"},
        {"--jobs 0", "Threads=0\n"},
        {"-j 2 --set Threads=5", "Threads=5\n"},
        {"--set Threads=5 -j 1", "Threads=1\n"},
    };
    for (const auto& c : saved) {
        SCOPED_TRACE(c.arguments);
        auto result = run(c.arguments + " --save-settings " + shell_quoted(dir.file("saved.ini")));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(read_all(dir.file("saved.ini")).find(c.saved_line), std::string::npos);
    }
    for (int i = 0; i < 6; ++i)
        dir.write("in/c" + std::to_string(i) + ".bmp", make_bmp24(5 + i, 4, static_cast<std::uint8_t>(i)));
    auto converted = run("-j 3 " + shell_quoted(in) + " " + shell_quoted(out));
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.out, "入力ファイル数  8\n出力ファイル数  8\n");
    EXPECT_EQ(folder_entries(out).size(), 8u);
    // c5.bmp was made with i = 5, so its first argument is 5 + 5 = 10. Each file has its own size
    // and content, and with three threads at work one file's picture under another's name would
    // show here.
    EXPECT_EQ(read_file_bytes(out + "/c5.bmp"), make_bmp24(10, 4, 5));

    for (const char* bad : {"-j x", "-j -1", "--jobs 99999", "-j"}) {
        SCOPED_TRACE(bad);
        auto result = run(std::string(bad) + " " + shell_quoted(in) + " " + shell_quoted(out));
        EXPECT_EQ(result.status, 2);
        // The message is in Japanese here, so just the option is looked for, the part before the
        // first space. The last case has no space and is taken whole; on the command line its -j
        // takes the input folder as its value.
        EXPECT_NE(result.err.find(std::string(bad).substr(0, std::string(bad).find(' '))), std::string::npos);
    }
}

TEST_F(BatchCli, ShardAndListMistakes)
{
    struct Case {
        std::string arguments, environment, error;
    };
    const std::string folders = " " + shell_quoted(in) + " " + shell_quoted(out);
    // The first entry is fine and the second is not, so the message must give the right position,
    // counted from 1, and the good entry must not be converted on its own.
    dir.write("bad-list", "a.bmp\n../b.bmp\n");
    // The fields are arguments, environment and expected error. The bare --shard comes without the
    // folders, since it would take the first of them as its value.
    const Case cases[] = {
        {"--shard 0/3" + folders, "", "--shard needs K/N with 1 <= K <= N, or auto, not 0/3"},
        {"--shard", "", "--shard needs a value"},
        {"--shard auto" + folders, "",
         "--shard auto: neither SLURM_ARRAY_TASK_ID (a Slurm array job) nor JOB_COMPLETION_INDEX (a Kubernetes "
         "indexed Job) is set; give --shard K/N"},
        {"--shard auto" + folders, "JOB_COMPLETION_INDEX=1",
         "JOB_COMPLETION_INDEX is set but not the number of shards: give --shards N or set KELVANE_SHARDS"},
        {"--shard 1/2 --shards 2" + folders, "", "--shards belongs to --shard auto"},
        {"--shards x --shard auto" + folders, "", "--shards needs a number from 1, not x"},
        {"--list --shard 1/2 " + shell_quoted(in), "", "--shard and --files-from belong to a run or --dry-run"},
        {"--files-from " + shell_quoted(dir.file("missing")) + folders, "", "cannot read " + dir.file("missing")},
        {"--files-from " + shell_quoted(dir.file("bad-list")) + folders, "",
         "bad-list: entry 2 is not a file name of the input folder: ../b.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto result = run(c.arguments, c.environment, batch_language::english);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // Under a Japanese locale the scheduler's mistakes are told in Japanese.
    auto japanese = run("--shard auto" + folders, "JOB_COMPLETION_INDEX=5 KELVANE_SHARDS=4");
    // Completion indexes start at 0, so 4 shards allow 0 to 3, and 5 is refused before any file is
    // touched.
    EXPECT_EQ(japanese.status, 2);
    EXPECT_NE(japanese.err.find("JOB_COMPLETION_INDEX 5 が分割数 4 未満ではありません"), std::string::npos)
        << japanese.err;
    EXPECT_TRUE(folder_entries(out).empty());
}

// A report's first line and end line, as a run writes them.
std::string report_head(const char* shard, const char* list = "fnv1a64:00000000000000aa")
{
    // list_files is the size of the whole list and stays 3 in each shard's report, while the end
    // line counts only the shard's own files.
    return std::string(R"({"report":"kelvane-batch","shard":")") + shard + R"(","list":")" + list +
           R"(","list_files":3,"started":1767225600})"
           "\n";
}
std::string report_end(const char* end, int files, int converted)
{
    // One argument fills both input_files and done_files, so a stopped report made with 4 reads as
    // 4 of its 4 files taken up.
    return std::string(R"({"end":")") + end + R"(","input_files":)" + std::to_string(files) + R"(,"done_files":)" +
           std::to_string(files) + R"(,"output_files":)" + std::to_string(converted) + "}\n";
}

TEST_F(BatchCli, SummaryAddsUpTheShardsReports)
{
    // The second record needs the delimiter x, because its reason ends in a parenthesis followed
    // by a quote, which would close a plain raw string too early.
    const std::string a_and_b = R"({"input":"a.jpg","output":"a.bmp","status":"converted","reason":null})"
                                "\n"
                                R"x({"input":"b.jpg","output":null,"status":"failed","reason":"damaged file (data)"})x"
                                "\n";
    const std::string c = R"({"input":"c.jpg","output":"c.bmp","status":"converted","reason":null})"
                          "\n";
    std::string first = dir.write("task-0.jsonl", report_head("1/3") + a_and_b + report_end("complete", 2, 1));
    std::string second = dir.write("task-1.jsonl", report_head("2/3") + c + report_end("complete", 1, 1));
    // A shard without files still has its two lines. The sum needs it: without this report shard 3
    // would count as missing.
    std::string empty = dir.write("task-2.jsonl", report_head("3/3") + report_end("complete", 0, 0));
    auto summed = run("--summary " + shell_quoted(first) + " " + shell_quoted(second) + " " + shell_quoted(empty));
    // The sums are 2 + 1 + 0 inputs and 1 + 1 + 0 outputs. The failed b.jpg gives status 1, as a
    // run of the whole list would, and its reason is repeated as the report holds it, whatever the
    // language.
    EXPECT_EQ(summed.status, 1);
    EXPECT_EQ(summed.out, "入力ファイル数  3\n出力ファイル数  2\n");
    EXPECT_EQ(summed.err, "b.jpg: damaged file (data)\n");

    // The folder of the reports stands for its *.jsonl files.
    std::filesystem::create_directory(dir.file("alone"));
    dir.write("alone/task-0.jsonl", report_head("1/1") + c + report_end("complete", 1, 1));
    // This name contains .jsonl but does not end in it. If it were taken as a report, it would
    // fail for want of a first line.
    dir.write("alone/task-0.jsonl.lock", "");
    auto alone = run("--summary " + shell_quoted(dir.file("alone")));
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, "入力ファイル数  1\n出力ファイル数  1\n");
    EXPECT_EQ(alone.err, "");

    // What keeps reports from being one whole run: each named, nothing added up.
    struct Case {
        std::string arguments, error;
    };
    std::string bad = dir.write("bad.jsonl", "{\"input\":\"a\"}\n");
    // Twenty characters break off inside the record and leave no newline. Such a half line is not
    // an error in itself: it counts as no record, where the killed report below, with its record
    // whole, counts one.
    std::string cut = dir.write("cut.jsonl", report_head("2/3") + c.substr(0, 20));
    std::string killed = dir.write("killed.jsonl", report_head("2/3") + c);
    std::string stopped = dir.write("stopped.jsonl", report_head("2/3") + c + report_end("stopped", 4, 1));
    std::string other =
        dir.write("other.jsonl", report_head("2/3", "fnv1a64:00000000000000bb") + c + report_end("complete", 1, 1));
    std::string of_two = dir.write("of-two.jsonl", report_head("2/2") + report_end("complete", 0, 0));
    std::string headless = dir.write("headless.jsonl", c);
    const std::string first_and = "--summary " + shell_quoted(first) + " ";
    const std::string and_empty = " " + shell_quoted(empty);
    // Most cases put one odd report between sound ones for shards 1 and 3, some with a sound shard
    // 2 beside it, so that the message named can come from that report alone.
    const Case cases[] = {
        {"--summary", "--summary needs at least one REPORT"},
        {"--summary --shard 1/2 " + shell_quoted(first), "--summary takes only REPORT files"},
        {"--progress " + shell_quoted(in) + " " + shell_quoted(out), "--progress belongs to --summary"},
        {first_and + shell_quoted(dir.file("gone.jsonl")), "kelvane-batch: cannot read " + dir.file("gone.jsonl")},
        {"--summary " + shell_quoted(bad), bad + ": line 1 is not a record of --report: no output name or null"},
        {"--summary " + shell_quoted(dir.file("in")), "kelvane-batch: " + dir.file("in") + ": no reports\n"},
        {first_and + shell_quoted(empty), "kelvane-batch: shard 2/3 is missing: no report of it was given\n"},
        {"--summary " + shell_quoted(second), "kelvane-batch: shard 1/3 is missing: no report of it was given\n"
                                              "kelvane-batch: shard 3/3 is missing: no report of it was given\n"},
        {first_and + shell_quoted(cut) + and_empty,
         "kelvane-batch: " + cut +
             ": shard 2/3 is cut short: no end line (the run was killed, or is still running), 0 records\n"},
        {first_and + shell_quoted(killed) + and_empty,
         "kelvane-batch: " + killed +
             ": shard 2/3 is cut short: no end line (the run was killed, or is still running), 1 records\n"},
        {first_and + shell_quoted(stopped) + and_empty,
         "kelvane-batch: " + stopped + ": shard 2/3 was stopped before its end: 4 of its 4 files taken up\n"},
        {first_and + shell_quoted(second) + " " + shell_quoted(second) + and_empty,
         "kelvane-batch: " + second + ": shard 2/3 again, after " + second + "\n"},
        {first_and + shell_quoted(other) + " " + shell_quoted(second) + and_empty,
         "kelvane-batch: " + other + ": a report of another list than " + first + "\n"},
        {first_and + shell_quoted(of_two) + " " + shell_quoted(second) + and_empty,
         "kelvane-batch: " + of_two + ": shard 2/2, but " + first + " is of 3 shards\n"},
        {first_and + shell_quoted(headless) + " " + shell_quoted(second) + and_empty,
         "kelvane-batch: " + headless +
             ": no first line naming its shard and list: not a report of kelvane-batch, or of an older one\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto result = run(c.arguments, "", batch_language::english);
        // Status 2 sets these apart from the 1 of a summary with failed files. Standard output
        // stays empty, so no total of an incomplete set can be mistaken for the whole.
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// Ctrl-C or SIGTERM before the first pump: one file at a time converts that
// file; with four workers no second file starts beside it.
TEST(BatchInterrupt, CtrlCStopsTheRunAfterTheCurrentFile)
{
    for (int signal : {SIGINT, SIGTERM})
        for (std::int32_t threads : {1, 4}) {
            SCOPED_TRACE(std::to_string(signal) + " with Threads " + std::to_string(threads));
            // A new folder for each pair of signal and thread count, so that the outputs counted
            // at the end are from this round alone.
            TempDir dir;
            for (int i = 0; i < 4; ++i)
                dir.write("f" + std::to_string(i) + ".bmp", make_bmp24(2, 2));
            // The output folder lies inside the input folder. It is not listed as an input, as the
            // count of 4 below shows.
            std::filesystem::create_directory(dir.file("out"));
            t_settings settings;
            settings.input_format = t_input_format::all;
            settings.output_format = t_output_format::bmp;
            settings.same_name_mode = t_same_name::another_name;
            settings.threads = threads;
            t_image image;
            t_plan plan;
            std::string comment;
            t_run_state run;
            t_plugin_scan plugins;
            t_session session{settings, plugins, image, plan, comment, run};
            t_run_request request{dir.path(), dir.file("out"), {}};
            for (const auto& row : list_folder(settings, plugins, dir.path()))
                request.files.push_back(row.name);

            // This has to come before raise: without a handler either signal would end the test
            // program itself.
            platform::catch_interrupt();
            std::raise(signal);
            // The program prints the summary of all its runs.
            t_batch_events events;
            const t_run_answer answer = start_batch(session, request, events);
            // A reference into answer, which lives to the end of the round.
            const t_run_result& result = answer.result;
            ASSERT_EQ(answer.refusal, t_refusal::none);
            EXPECT_TRUE(result.stopped);
            // input_files counts all four files asked for, while files has a record only for the
            // one taken up before the stop.
            EXPECT_EQ(result.input_files, 4);
            EXPECT_EQ(result.output_files, 1);
            EXPECT_EQ(result.files.size(), 1u);
            EXPECT_EQ(folder_entries(dir.file("out")).size(), 1u);
        }
}

// The second signal is told apart, and a new catch starts counting again:
// it ends the files in flight (tests/run/stop_in_flight_test.cpp).
TEST(BatchInterrupt, ASecondSignalIsHeardAsSuch)
{
    // The second round starts after two signals were heard, so its first check fails unless
    // catch_interrupt clears both the request and the repeat.
    for (int round = 0; round < 2; ++round) {
        platform::catch_interrupt();
        EXPECT_FALSE(platform::interrupt_requested());
        std::raise(SIGINT);
        EXPECT_TRUE(platform::interrupt_requested());
        EXPECT_FALSE(platform::interrupt_repeated());
        // A different signal from the first: SIGINT and SIGTERM are counted together, and any
        // second one is a repeat.
        std::raise(SIGTERM);
        EXPECT_TRUE(platform::interrupt_repeated());
    }
    platform::catch_interrupt();  // the later tests of this program hear none
}

}  // namespace

}  // namespace kelvane
