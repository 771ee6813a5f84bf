// What kelvane-batch converts: files and folders as inputs, a folder tree
// with -r, the output folder made with -p, and errors that name their path.
#include "tests/batch/batch_runner.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

namespace fs = std::filesystem;

// Every entry under the folder, relative, folders ending in "/", sorted.
std::vector<std::string> tree(const std::string& folder)
{
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
    // Directory iteration has no fixed order, so only sorting makes the result comparable with a
    // literal list. With the slash kept, a folder such as "new/trip/" comes directly before its
    // contents.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Builds a fresh tree for each test: four images spread over in, in/trip and in/trip/day 2, an
// empty folder, and one holding only a text file. The counts in the tests follow from it: 4 inputs
// for in with -r, 1 without.
class BatchInputs : public ::testing::Test {
protected:
    BatchInputs()
    {
        // Parents stand before their children because create_directory makes one level only and
        // fails when the parent is absent.
        for (const char* folder : {"in", "in/trip", "in/trip/day 2", "in/empty", "in/notes"})
            fs::create_directory(dir.file(folder));
        dir.write("in/a.bmp", make_bmp24(3, 2, 1));
        dir.write("in/trip/b.bmp", make_bmp24(4, 2, 2));
        dir.write("in/trip/day 2/c.bmp", make_bmp24(2, 5, 3));
        // The upper-case extension must still count as an image; its output is expected as d.bmp.
        dir.write("in/trip/day 2/d.BMP", make_bmp24(2, 2, 4));
        dir.write("in/notes/readme.txt", std::string("not an image"));
    }
    // The arguments are shell text, so paths have to go through quoted(): in/trip/day 2 would
    // otherwise split at its blank. The fixture writes no kelvane.ini, so these runs start from a
    // settings file that does not exist.
    BatchResult run(const std::string& arguments, batch_language language = batch_language::english)
    {
        return run_batch_program(dir, "--settings " + shell_quoted(dir.file("kelvane.ini")) + " " + arguments,
                                 language);
    }
    std::string quoted(const std::string& name) { return shell_quoted(dir.file(name)); }

    TempDir dir;
};

TEST_F(BatchInputs, RecursiveRunMirrorsTheTreeIntoAFolderItMakes)
{
    auto result = run("-r -p " + quoted("in") + " " + quoted("out/new"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Input files  4\nOutput files  4\n");
    EXPECT_EQ(result.err, "");
    // Folders without images get no output folder.
    EXPECT_EQ(tree(dir.file("out")),
              (std::vector<std::string>{"new/", "new/a.bmp", "new/trip/", "new/trip/b.bmp", "new/trip/day 2/",
                                        "new/trip/day 2/c.bmp", "new/trip/day 2/d.bmp"}));
    EXPECT_EQ(read_file_bytes(dir.file("out/new/trip/day 2/c.bmp")), make_bmp24(2, 5, 3));

    // Without -r only the folder itself.
    result = run(quoted("in") + " " + quoted("flat") + " -p");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(tree(dir.file("flat")), std::vector<std::string>{"a.bmp"});
}

// An output subfolder that is a symbolic link (to a folder elsewhere, or
// dangling) is refused for its whole subtree with its reason, said once;
// the rest of the tree converts and the run says that some files did not.
TEST_F(BatchInputs, AnOutputSubfolderThatIsALinkIsRefusedForItsSubtree)
{
    for (const char* folder : {"out", "out/trip", "elsewhere"})
        fs::create_directory(dir.file(folder));
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file("out/trip/day 2"));
    auto result = run("-r " + quoted("in") + " " + quoted("out"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "kelvane-batch: " + dir.file("out") + "/trip/day 2 is a symbolic link, never written through\n");
    EXPECT_EQ(result.out, "Input files  2\nOutput files  2\n");
    EXPECT_EQ(tree(dir.file("elsewhere")), std::vector<std::string>{});
    EXPECT_EQ(read_file_bytes(dir.file("out/trip/b.bmp")), make_bmp24(4, 2, 2));
    // The dry run says the same and names only what the run writes.
    const auto dry = run("-r -n " + quoted("in") + " " + quoted("out"));
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(dry.err, result.err);
    EXPECT_EQ(dry.out, "a.bmp\ta+.bmp\ntrip/b.bmp\ttrip/b+.bmp\n");  // the run wrote a.bmp and b.bmp

    // A link higher up takes every folder below it, itself dangling or not.
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    fs::create_directory_symlink(dir.file("nowhere"), dir.file("out/trip"));
    result = run("-r " + quoted("in") + " " + quoted("out"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "kelvane-batch: " + dir.file("out") + "/trip is a symbolic link, never written through\n");
    EXPECT_EQ(tree(dir.file("out")), (std::vector<std::string>{"a.bmp", "trip"}));
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
}

TEST_F(BatchInputs, AnOutputFolderInsideTheTreeIsNotWalked)
{
    fs::create_directory(dir.file("in/converted"));
    dir.write("in/converted/old.bmp", make_bmp24(2, 2, 9));
    // If the walk entered in/converted, old.bmp would appear as a fifth row.
    auto result = run("-r " + quoted("in") + " " + quoted("in/converted") + " --dry-run");
    EXPECT_EQ(result.status, 0) << result.err;
    // Each row is the input's path, a tab and the output's path, each relative to its own folder.
    EXPECT_EQ(result.out, "a.bmp\ta.bmp\ntrip/b.bmp\ttrip/b.bmp\ntrip/day 2/c.bmp\ttrip/day 2/c.bmp\n"
                          "trip/day 2/d.BMP\ttrip/day 2/d.bmp\n");
    EXPECT_EQ(tree(dir.file("in/converted")), std::vector<std::string>{"old.bmp"});  // dry: nothing written
}

TEST_F(BatchInputs, FilesAndFoldersTogether)
{
    fs::create_directory(dir.file("out"));
    auto result =
        run(quoted("in/trip/day 2/d.BMP") + " " + quoted("in/trip") + " " + quoted("in/a.bmp") + " " + quoted("out"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Input files  3\nOutput files  3\n");
    EXPECT_EQ(folder_entries(dir.file("out")), (std::vector<std::string>{"a.bmp", "b.bmp", "d.bmp"}));

    // Only the named file of its folder, even when a neighbour's name matches it as a pattern.
    dir.write("in/a?.bmp", make_bmp24(2, 2, 7));
    dir.write("in/ab.bmp", make_bmp24(2, 2, 8));
    result = run("--list " + quoted("in/a?.bmp"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("a?.bmp\t1 KB\t")) << result.out;
    result = run("--dry-run " + quoted("in/a?.bmp") + " " + quoted("out"));
    EXPECT_EQ(result.out, "a?.bmp\ta?.bmp\n");

    // Numbered names go on from one input to the next in one output folder.
    result = run("-n --set SetName=1 --name-base n " + quoted("in/a.bmp") + " " + quoted("in/trip") + " " +
                 quoted("in/ab.bmp") + " " + quoted("out"));
    EXPECT_EQ(result.out, "a.bmp\tn0.bmp\nb.bmp\tn1.bmp\nab.bmp\tn2.bmp\n");

    // A file given by a name without a folder.
    std::string command = "cd " + quoted("in") + " && " + KELVANE_BINARY_DIR +
                          "/batch/kelvane-batch --quiet -f png a.bmp " + quoted("out");
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::exists(dir.file("out/a.png")));
}

TEST_F(BatchInputs, ErrorsNameTheirPath)
{
    fs::create_directory(dir.file("out"));
    struct Case {
        std::string arguments;
        std::string error;
        batch_language language = batch_language::english;
    };
    const Case cases[] = {
        {quoted("in/missing.bmp") + " " + quoted("out"), dir.file("in/missing.bmp") + ": no such file or folder"},
        {quoted("in") + " " + quoted("in/nope") + " " + quoted("out"),
         dir.file("in/nope") + ": no such file or folder"},
        {quoted("in") + " " + quoted("new"), dir.file("new") + ": no such folder (-p makes it)"},
        {quoted("in") + " " + quoted("in/a.bmp"), dir.file("in/a.bmp") + ": not a folder"},
        {"-p " + quoted("in") + " " + quoted("in/a.bmp/x"), dir.file("in/a.bmp/x") + ": cannot make the folder"},
        {quoted("in/empty") + " " + quoted("in/notes") + " " + quoted("out"),
         dir.file("in/empty") + " " + dir.file("in/notes") + ": no files to convert"},
        {"-r " + quoted("in/notes") + " " + quoted("out"), dir.file("in/notes") + ": no files to convert"},
        {"--list", "--list needs an INPUT\nTry 'kelvane-batch --help' for more information."},
        {quoted("in"), "an INPUT and an OUTPUT_FOLDER are needed\nTry 'kelvane-batch --help' for more information."},
        {quoted("in") + " " + quoted("new"), dir.file("new") + ": フォルダがありません (-p で作成します)",
         batch_language::japanese},
        {quoted("in/empty") + " " + quoted("out"), dir.file("in/empty") + ": 対象ファイルがありません",
         batch_language::japanese},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto result = run(c.arguments, c.language);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "kelvane-batch: " + c.error + "\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(folder_entries(dir.file("out")).empty());
    EXPECT_FALSE(fs::exists(dir.file("new")));
}

TEST_F(BatchInputs, DryRunAndListWalkTheTreeAndWriteNothing)
{
    auto listed = run("--list -r " + quoted("in"));
    EXPECT_EQ(listed.status, 0);
    std::vector<std::string> names;
    // Steps from row to row: the name runs from at to the next tab, and at then moves past the
    // row's line feed.
    for (std::size_t at = 0; at < listed.out.size(); at = listed.out.find('\n', at) + 1)
        names.push_back(listed.out.substr(at, listed.out.find('\t', at) - at));
    EXPECT_EQ(names, (std::vector<std::string>{"a.bmp", "trip/b.bmp", "trip/day 2/c.bmp", "trip/day 2/d.BMP"}));

    // A missing output folder with -p previews as an empty one and is not made.
    auto dry = run("-n -r -p --set SetName=1 --set PNum=2 --name-base p " + quoted("in") + " " + quoted("new"));
    EXPECT_EQ(dry.status, 0) << dry.err;
    // PNum=2 gives two digits, and the count starts again in each output folder: trip/day 2 has
    // p00 and p01, the others only p00.
    EXPECT_EQ(dry.out, "a.bmp\tp00.bmp\ntrip/b.bmp\ttrip/p00.bmp\ntrip/day 2/c.bmp\ttrip/day 2/p00.bmp\n"
                       "trip/day 2/d.BMP\ttrip/day 2/p01.bmp\n");
    EXPECT_FALSE(fs::exists(dir.file("new")));
}

TEST_F(BatchInputs, QuietPrintsNoSummaryAndJapaneseSpeaksJapanese)
{
    // This run makes the outputs that both --skip runs below find in their way.
    auto quiet = run("-r --quiet -p " + quoted("in") + " " + quoted("out"));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    auto again = run("--skip " + quoted("in") + " " + quoted("out"), batch_language::japanese);
    // Without -r only a.bmp is looked at, and it is skipped: one input, no output, status 1.
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "入力ファイル数  1\n出力ファイル数  0\n");
    EXPECT_EQ(again.err, "a.bmp: a.bmp があるためスキップしました\n");
    // The reasons of files below the input name their folder.
    auto tree_again = run("-r --skip " + quoted("in") + " " + quoted("out"));
    EXPECT_EQ(tree_again.status, 1);
    EXPECT_EQ(tree_again.err, "a.bmp: skipped, a.bmp exists\ntrip/b.bmp: skipped, b.bmp exists\n"
                              "trip/day 2/c.bmp: skipped, c.bmp exists\ntrip/day 2/d.BMP: skipped, d.bmp exists\n");
}

}  // namespace

}  // namespace kelvane
