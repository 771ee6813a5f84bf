// kelvane-batch under attack and bad luck: links and odd files where the
// outputs or the settings go, concurrent runs into one folder, kills at any
// moment, settings files without end.
#include "platform/profile.h"
#include "tests/batch/batch_process.h"
#include "tests/batch/batch_runner.h"
#include "platform/output_file.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/recording_system_calls.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace kelvane {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// lstat looks at the link itself, where stat would report on its target; a missing path counts as
// no link.
bool is_link(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Returns type and permission bits together, again without following links, and 0 for a missing
// path.
mode_t mode_of(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

class BatchSafety : public ::testing::Test {
protected:
    BatchSafety()
    {
        fs::create_directory(in);
        fs::create_directory(out);
    }
    // kelvane-batch to its end with the arguments, and with a settings file
    // of its own unless they name one.
    BatchResult batch(const std::vector<std::string>& arguments)
    {
        std::string line =
            arguments.front() == "--settings" ? "" : "--settings " + shell_quoted(dir.file("absent.ini"));
        for (const std::string& argument : arguments)
            line += " " + shell_quoted(argument);
        return run_batch_program(dir, line);
    }

    TempDir dir;
    std::string in = dir.file("in");
    std::string out = dir.file("out");
};

TEST_F(BatchSafety, OutputsNeverGoThroughLinksOrIntoOtherFiles)
{
    const Bytes input = make_bmp24(3, 2, 5);
    struct Case {
        const char* what;
        const char* save;
        int status;
        std::vector<std::string> outputs;  // the output folder afterwards
    };
    // Save is 0 to skip, 1 to overwrite, 2 to write under another name. A blocked target gives
    // status 1, as the only input is not converted; with 2 the output moves to x+.bmp and the run
    // succeeds. The last row is the one where overwriting is allowed.
    const Case cases[] = {
        {"link to a file outside", "1", 1, {"x.bmp"}},
        {"link to the input", "1", 1, {"x.bmp"}},
        {"FIFO", "1", 1, {"x.bmp"}},
        {"folder", "1", 1, {"x.bmp"}},
        {"link to a file outside", "0", 1, {"x.bmp"}},
        {"link to a file outside", "2", 0, {"x+.bmp", "x.bmp"}},
        {"regular file of mode 0600", "1", 0, {"x.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", Save=" + c.save);
        // remove_all takes away a link left by the row before and not what it points to.
        fs::remove_all(out);
        fs::create_directory(out);
        dir.write("in/x.bmp", input);
        const std::string victim = dir.write("victim.txt", "outside text");
        const std::string what = c.what;
        const std::string target = out + "/x.bmp";
        if (what == "link to a file outside")
            ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
        else if (what == "link to the input")
            ASSERT_EQ(::symlink((in + "/x.bmp").c_str(), target.c_str()), 0);
        else if (what == "FIFO")
            ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
        else if (what == "folder")
            ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
        else
            ASSERT_EQ(::chmod(dir.write("out/x.bmp", "old").c_str(), 0600), 0);

        const BatchResult result = batch({"--set", std::string("Save=") + c.save, in, out});
        EXPECT_EQ(result.status, c.status) << result.err;
        // A write through the link would show here, or in the next line for the link that points
        // to the input.
        EXPECT_EQ(read_file_bytes(victim), bytes_of("outside text"));
        EXPECT_EQ(read_file_bytes(in + "/x.bmp"), input);
        EXPECT_EQ(folder_entries(out), c.outputs);
        // The link itself must stay as well: replacing it with a regular file would pass the byte
        // checks above.
        if (what.starts_with("link")) {
            EXPECT_TRUE(is_link(target));
        }
        // Opening a FIFO for writing normally waits for a reader, so a run that tried it would
        // hang before this point.
        if (what == "FIFO") {
            EXPECT_TRUE(S_ISFIFO(mode_of(target)));
        }
        // The one overwrite that goes through: new bytes, but the old file's permissions, so a
        // private output does not become readable to others.
        if (what.starts_with("regular")) {
            EXPECT_EQ(read_file_bytes(target), input);
            EXPECT_EQ(mode_of(target) & 07777, 0600u);
        }
        if (std::string(c.save) == "2") {
            EXPECT_EQ(read_file_bytes(out + "/x+.bmp"), input);
        }
    }
}

TEST_F(BatchSafety, SavedSettingsGoOnlyIntoARegularFileOrANewOne)
{
    const std::string victim = dir.write("victim.txt", "outside text");
    struct Case {
        const char* name;
        const char* reason;  // empty: written
    };
    // Each name gets the kind of file its reason speaks of below; new.ini is not made, so its case
    // is the creation of a file.
    const Case cases[] = {
        {"link.ini", " is a symbolic link, never written through"},
        {"fifo.ini", " is not a regular file"},
        {"folder.ini", " is not a regular file"},
        {"null.ini", " is not a regular file"},
        {"locked.ini", " is read-only"},
        {"plain.ini", ""},
        {"new.ini", ""},
    };
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("link.ini").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.ini").c_str(), 0755), 0);
    // A device node of our own, so that a fault cannot harm the real /dev/null.
    const bool have_device = ::mknod(dir.file("null.ini").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // Making a device node takes root's rights, so failing is accepted from other users only.
    ASSERT_TRUE(have_device || ::geteuid() != 0) << "root could not make a device node";
    if (!have_device) {
        std::cout << "[ NOTE     ] not root: a FIFO stands in for the device node\n";
        // A FIFO is no regular file either, so the row expects the same reason.
        ASSERT_EQ(::mkfifo(dir.file("null.ini").c_str(), 0644), 0);
    }
    // Root may open a file of mode 0444 for writing, so under root the refusal has to come from
    // looking at the mode.
    ASSERT_EQ(::chmod(dir.write("locked.ini", "[SImg]\n").c_str(), 0444), 0);
    dir.write("plain.ini", "[Mine]\nKept=1\n");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const mode_t before = mode_of(path);
        const BatchResult result = batch({"--set", "Quality=42", "--save-settings", path});
        if (*c.reason) {
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err,
                      "kelvane-batch: " + path + ": cannot write the settings file: " + path + c.reason + "\n");
            EXPECT_EQ(mode_of(path), before);
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_TRUE(S_ISREG(mode_of(path)));
            EXPECT_EQ(platform::Profile::load(path).get_int("SImg", "Quality", 0), 42);
        }
    }
    // Checked after all rows: the link's target is untouched and, below, the foreign section of
    // plain.ini has survived the saving.
    EXPECT_EQ(read_file_bytes(victim), bytes_of("outside text"));
    EXPECT_EQ(platform::Profile::load(dir.file("plain.ini")).get_int("Mine", "Kept", 0), 1);
    EXPECT_TRUE(is_link(dir.file("link.ini")));
}

TEST_F(BatchSafety, ASettingsFileWithoutEndOrTooLargeIsRefused)
{
    dir.write("in/a.bmp", make_bmp24(2, 2));
    const std::string large = dir.write("large.ini", std::string(platform::profile_size_limit + 1, ';'));
    // The two lines take 14 bytes, 7 each, so the file is exactly profile_size_limit long;
    // large.ini is one byte over.
    dir.write("largest.ini", "[SImg]\nSave=2\n" + std::string(platform::profile_size_limit - 14, ';'));
    // /dev/zero never ends, so a reader that went on to the end of the file would not come back.
    for (const std::string& settings : {std::string("/dev/zero"), large}) {
        SCOPED_TRACE(settings);
        const BatchResult result = batch({"--settings", settings, in, out});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "kelvane-batch: " + settings + " is larger than 1 MiB, not a settings file\n");
        EXPECT_TRUE(folder_entries(out).empty());
    }
    // A file of exactly the limit is read.
    const BatchResult result = batch({"--settings", dir.file("largest.ini"), in, out});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{"a.bmp"});
}

// A value the settings file holds with no reading (a turn of 6) is refused
// before any file, naming its key, not as every file "too large".
TEST_F(BatchSafety, ASettingsValueWithoutAReadingIsRefusedNamingItsKey)
{
    dir.write("in/a.bmp", make_bmp24(2, 2));
    const std::string settings = dir.write("turn.ini", "[SImg]\nTurn=1\nTurnPos=6\n");
    const BatchResult result = batch({"--settings", settings, in, out});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "kelvane-batch: the settings file holds TurnPos=6, out of range (see --help-settings)\n");
    EXPECT_TRUE(folder_entries(out).empty());
}

// Three runs at once into one folder: every run writes every file, none is
// lost to another run's file of the same name.
TEST_F(BatchSafety, ThreeConcurrentRunsLoseNoOutput)
{
    const int files = 300;
    for (int i = 0; i < files; ++i)
        dir.write("in/f" + std::to_string(i) + ".bmp", make_bmp24(2, 1, static_cast<std::uint8_t>(i)));
    for (const char* save : {"2", "0"}) {
        SCOPED_TRACE(std::string("Save=") + save);
        fs::remove_all(out);
        fs::create_directory(out);
        std::vector<std::unique_ptr<BatchProcess>> runs;
        for (int run = 0; run < 3; ++run)
            runs.push_back(
                std::make_unique<BatchProcess>(std::vector<std::string>{"--settings", dir.file("absent.ini"), "--set",
                                                                        std::string("Save=") + save, in, out},
                                               dir.file("run" + std::to_string(run))));
        int written = 0;
        for (auto& run : runs) {
            const t_batch_result result = run->wait();
            const std::string label = "Output files  ";
            const auto at = result.out.rfind(label);
            ASSERT_NE(at, std::string::npos) << result.out << result.err;
            written += std::stoi(result.out.substr(at + label.size()));
            if (std::string(save) == "2") {
                EXPECT_EQ(result.status, 0) << result.out;
            }
        }
        // Every name holds a complete copy of its input.
        std::map<std::string, int> copies;
        for (const std::string& name : folder_entries(out)) {
            const std::string base = name.substr(0, name.find_first_of("+."));
            EXPECT_EQ(read_file_bytes(out + "/" + name), read_file_bytes(in + "/" + base + ".bmp")) << name;
            ++copies[base];
        }
        const int each = std::string(save) == "2" ? 3 : 1;
        EXPECT_EQ(written, each * files);
        EXPECT_EQ(copies.size(), static_cast<std::size_t>(files));
        for (const auto& [base, count] : copies)
            EXPECT_EQ(count, each) << base;
    }
}

// Large outputs replacing old files, the run killed at random moments: every
// output is its old bytes or the complete new image, and nothing else stays
// (a hidden name that a killed run had just given a finished output is
// removed by the next run into the folder).
TEST_F(BatchSafety, KilledRunsLeaveOldOrCompleteFilesAndNothingElse)
{
    const int files = 6;
    for (int i = 0; i < files; ++i)
        dir.write("in/p" + std::to_string(i) + ".bmp", make_bmp24(600, 450, static_cast<std::uint8_t>(i)));
    const std::string reference = dir.file("reference");
    fs::create_directory(reference);
    const std::vector<std::string> settings{"--settings", dir.file("absent.ini"), "--set", "Save=1"};
    auto arguments = [&](const std::string& into) {
        auto all = settings;
        all.push_back(in);
        all.push_back(into);
        return all;
    };
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(batch(arguments(reference)).status, 0);
    const auto whole_run = std::chrono::steady_clock::now() - started;
    std::cout << "[ NOTE     ] a whole run takes "
              << std::chrono::duration_cast<std::chrono::milliseconds>(whole_run).count() << " ms\n";

    std::vector<std::string> names;
    std::map<std::string, Bytes> old_bytes;
    std::map<std::string, Bytes> new_bytes;
    for (int i = 0; i < files; ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        names.push_back(name);
        new_bytes[name] = read_file_bytes(reference + "/" + name);
        old_bytes[name] = bytes_of("old output " + name);
        dir.write("out/" + name, old_bytes[name]);
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count());
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // The hidden names of this machine's runs.
    const std::string hidden_prefix = std::string(".kelvane-") + host + "-";
    for (int kill = 0; kill < 20; ++kill) {
        BatchProcess run(arguments(out), dir.file("killed"));
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        run.send(SIGKILL);
        run.wait();
        for (const std::string& name : folder_entries(out)) {
            const Bytes now = read_file_bytes(out + "/" + name);
            if (old_bytes.count(name)) {
                EXPECT_TRUE(now == old_bytes[name] || now == new_bytes[name]) << name;
                continue;
            }
            // Only a finished output of a killed run, caught between its two
            // names; it stays until its age shows that no live run owns it.
            EXPECT_TRUE(name.starts_with(hidden_prefix)) << name;
            EXPECT_TRUE(
                std::any_of(new_bytes.begin(), new_bytes.end(), [&](const auto& entry) { return entry.second == now; }))
                << name << " is no complete output";
        }
        // Old bytes again for the next round, where the run replaced them.
        for (const std::string& name : names)
            dir.write("out/" + name, old_bytes[name]);
    }
    ASSERT_EQ(batch(arguments(out)).status, 0);
    std::vector<std::string> placed = folder_entries(out);
    std::erase_if(placed, [&](const std::string& name) { return name.starts_with(hidden_prefix); });
    EXPECT_EQ(placed, folder_entries(reference));
    for (const std::string& name : names)
        EXPECT_EQ(read_file_bytes(out + "/" + name), new_bytes[name]) << name;
}

// A folder shared with runs that this one cannot see (other machines on NFS,
// other PID namespaces on one machine): a run in a PID namespace of its own,
// where no process of this one exists, keeps the files that this process
// has in flight, and removes only one whose age shows it stale.
TEST_F(BatchSafety, ARunInAnotherPidNamespaceKeepsTheFilesInFlightOfThisOne)
{
    dir.write("in/a.bmp", make_bmp24(8, 8, 1));
    RecordingSystemCalls calls;
    calls.unnamed_open_error = EOPNOTSUPP;  // as on NFS
    platform::OutputFile in_flight = platform::OutputFile::create(out);
    ASSERT_TRUE(in_flight.has_hidden_name());
    ASSERT_TRUE(in_flight.file().write("in flight", 9));
    // As an older version names them: this process's id, unknown in the namespace.
    const std::string by_pid = ".kelvane-" + std::to_string(::getpid()) + "-0.tmp";
    dir.write("out/" + by_pid, "in flight too");
    const std::vector<std::string> before = folder_entries(out);
    ASSERT_EQ(before.size(), 2u);
    const auto run_elsewhere = [&] {
        // Root needs no user namespace, which a chroot does not allow.
        const std::string command = std::string("LANGUAGE= LC_ALL=C unshare --pid --fork ") +
                                    (::geteuid() == 0 ? "" : "--map-root-user ") + std::string(KELVANE_BINARY_DIR) +
                                    "/batch/kelvane-batch --settings " + shell_quoted(dir.file("absent.ini")) +
                                    " --set Save=1 " + shell_quoted(in) + " " + shell_quoted(out) + " 2>" +
                                    shell_quoted(dir.file("stderr"));
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    ASSERT_EQ(run_elsewhere(), 0) << read_all(dir.file("stderr"));
    std::vector<std::string> expected = before;
    expected.push_back("a.bmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_entries(out), expected);

    const timespec two_days_ago[2] = {{std::time(nullptr) - 2 * 24 * 60 * 60, 0},
                                      {std::time(nullptr) - 2 * 24 * 60 * 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (out + "/" + by_pid).c_str(), two_days_ago, 0), 0);
    ASSERT_EQ(run_elsewhere(), 0) << read_all(dir.file("stderr"));
    ASSERT_EQ(in_flight.place_new("held.bmp"), platform::place_status::placed);
    EXPECT_EQ(folder_entries(out), (std::vector<std::string>{"a.bmp", "held.bmp"}));
    EXPECT_EQ(read_all(out + "/held.bmp"), "in flight");
}

TEST_F(BatchSafety, TermAndHangupStopAfterTheCurrentFileLikeCtrlC)
{
    for (int i = 0; i < 40; ++i)
        dir.write("in/p" + std::to_string(i) + ".bmp", make_bmp24(400, 300, static_cast<std::uint8_t>(i)));
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        fs::remove_all(out);
        fs::create_directory(out);
        BatchProcess run({"--settings", dir.file("absent.ini"), "--set", "OFmt=1", in, out}, dir.file("stopped"));
        // Once the first output is there, the run is under way.
        while (folder_entries(out).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        run.send(signal_number);
        const t_batch_result result = run.wait();
        // 130 is the shell's number for an interrupt, 128 + 2, and expected for all three signals.
        // A run ended by the signal itself would show status -1, so it has to catch the signal and
        // exit on its own.
        EXPECT_EQ(result.status, 130) << result.err;
        const std::vector<std::string> written = folder_entries(out);
        // Fewer than 40 shows that the run stopped early; the next check shows that the summary
        // was still printed and counts just the files in the folder.
        EXPECT_LT(written.size(), 40u);
        EXPECT_EQ(result.out, "Input files  40\nOutput files  " + std::to_string(written.size()) + "\n");
    }
}

TEST_F(BatchSafety, ANameBaseThatWouldLeaveTheOutputFolderIsRefused)
{
    dir.write("in/a.bmp", make_bmp24(2, 2));
    // Up, down and absolute: each needs a slash, which is what the refusal names.
    for (const std::string base : {"../../x", "sub/x", "/tmp/x"}) {
        SCOPED_TRACE(base);
        const BatchResult result = batch({"--set", "SetName=1", "--name-base", base, in, out});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "kelvane-batch: the name base " + base +
                                  " holds \"/\" or NUL\nTry 'kelvane-batch --help' for more information.\n");
        EXPECT_TRUE(folder_entries(out).empty());
        // stdout and stderr are the runner's own capture files; a further name would be an output
        // that left its folder.
        EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"in", "out", "stderr", "stdout"}));
    }
    // Dots without a slash stay inside the folder and are accepted, here as the start of the name
    // ..x0.bmp.
    const BatchResult result = batch({"--set", "SetName=1", "--name-base", "..x", in, out});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{"..x0.bmp"});
}

// Names with line feeds, tabs, escapes and backslashes: one row a line,
// nothing raw reaches the terminal, and the list still names the files.
TEST_F(BatchSafety, ListAndDryRunEscapeNamesOrEndRowsWithNul)
{
    const std::vector<std::string> names = {"a\nb.bmp", "line\nfeed.bmp", "tab\tx.bmp", "\x1b[2Jclear.bmp"};
    const std::vector<std::string> raw = {"a\\nb.bmp", "line\nfeed.bmp", "tab\tx.bmp", "\x1b[2Jclear.bmp"};
    for (const std::string& name : raw)
        dir.write("in/" + name, make_bmp24(2, 2));

    const BatchResult listed = batch({"--list", in});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < listed.out.size();) {
        const std::size_t end = listed.out.find('\n', start);
        lines.push_back(listed.out.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), raw.size()) << listed.out;
    EXPECT_EQ(listed.out.find('\x1b'), std::string::npos);
    std::set<std::string> listed_names;
    for (const std::string& line : lines)
        listed_names.insert(line.substr(0, line.find('\t')));
    EXPECT_EQ(listed_names,
              (std::set<std::string>{"a\\\\nb.bmp", "line\\nfeed.bmp", "tab\\tx.bmp", "\\x1b[2Jclear.bmp"}));

    const BatchResult dry = batch({"--dry-run", in, out});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("line\\nfeed.bmp\tline\\nfeed.bmp\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("\\x1b[2Jclear.bmp\t\\x1b[2Jclear.bmp\n"), std::string::npos) << dry.out;
    EXPECT_EQ(std::count(dry.out.begin(), dry.out.end(), '\n'), 4);

    const BatchResult nul = batch({"--dry-run", "--null", in, out});
    ASSERT_EQ(nul.status, 0) << nul.err;
    EXPECT_NE(nul.out.find(std::string("line\nfeed.bmp\tline\nfeed.bmp") + '\0'), std::string::npos);
    EXPECT_EQ(std::count(nul.out.begin(), nul.out.end(), '\0'), 4);

    // Both kinds of list name the files again for --files-from.
    const BatchResult null_list = batch({"--list", "--null", in});
    dir.write("list.txt", listed.out);
    dir.write("list0.txt", null_list.out);
    for (const char* list : {"list.txt", "list0.txt"}) {
        SCOPED_TRACE(list);
        fs::remove_all(out);
        fs::create_directory(out);
        const BatchResult run = batch({"--files-from", dir.file(list), in, out});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> expected = raw;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder_entries(out), expected);
    }
}

// Names with quotes, backslashes, an escape and other control bytes: each
// --report line stays one JSON object (jq reads every one back to the exact
// name) and --summary adds the report up.
TEST_F(BatchSafety, ReportLinesEscapeNamesSoJqAndSummaryReadThem)
{
    const std::string failing = "bad \"\\\x1b.bmp";
    const std::vector<std::string> names = {"say \"hi\".bmp",      "back\\slash.bmp",       "\x1b[31mred.bmp",
                                            "ctl\x01\x1f\x7f.bmp", "tab\tline\nfeed\r.bmp", failing};
    for (const std::string& name : names)
        dir.write("in/" + name, name == failing ? bytes_of("BM not a picture") : make_bmp24(2, 2));
    const std::string report = dir.file("report.jsonl");
    const BatchResult run = batch({"--report", report, in, out});
    ASSERT_EQ(run.status, 1) << run.err;

    const Bytes text = read_file_bytes(report);
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 6 + 2);  // and the first and the end line
    for (std::uint8_t byte : text)
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "raw byte " << int{byte};
    const std::string line_text(text.begin(), text.end());
    EXPECT_NE(line_text.find(R"("input":"\u001b[31mred.bmp")"), std::string::npos) << line_text;
    EXPECT_NE(line_text.find(R"("input":"ctl\u0001\u001f\u007f.bmp")"), std::string::npos) << line_text;
    EXPECT_NE(line_text.find(R"("input":"say \"hi\".bmp","output":"say \"hi\".bmp")"), std::string::npos) << line_text;

    // Input and output of each record, NUL after each, as jq decodes them.
    const std::string decoded = dir.file("decoded");
    ASSERT_EQ(std::system(("jq -j 'select(.status) | .input, \"\\u0000\", (.output // \"(null)\"), \"\\u0000\"' " +
                           shell_quoted(report) +
                           " > " + shell_quoted(decoded))
                              .c_str()),
              0);
    const Bytes fields = read_file_bytes(decoded);
    std::map<std::string, std::string> outputs;
    for (auto at = fields.begin(); at != fields.end();) {
        auto input_end = std::find(at, fields.end(), '\0');
        ASSERT_NE(input_end, fields.end());
        auto output_end = std::find(input_end + 1, fields.end(), '\0');
        ASSERT_NE(output_end, fields.end());
        outputs[std::string(at, input_end)] = std::string(input_end + 1, output_end);
        at = output_end + 1;
    }
    std::map<std::string, std::string> expected;
    for (const std::string& name : names)
        expected[name] = name == failing ? "(null)" : name;
    EXPECT_EQ(outputs, expected);

    const BatchResult summed = batch({"--summary", report});
    EXPECT_EQ(summed.status, 1) << summed.err;
    EXPECT_EQ(summed.out, "Input files  6\nOutput files  5\n");
}

// Names that fail, with control bytes and bytes that are not UTF-8: the
// lines for people (the run's standard error, --summary's) escape them as
// --list does; the report is valid JSON whose names come back byte for byte
// (read by another JSON reader too: Python maps the lone surrogates
// \udc80..\udcff back to the bytes, as the report means them).
TEST_F(BatchSafety, NamesOfAnyBytesAreEscapedForPeopleAndKeptWholeInTheReport)
{
    const std::vector<std::string> names = {"\x1b[31mred.bmp",           "tab\tand\\.bmp",
                                            "latin\xe9\xff.bmp",         "cut\xe3\x81.bmp",
                                            "\xed\xa0\x80surrogate.bmp", "\xe5\x86\x99\xe7\x9c\x9f.bmp"};
    const std::vector<std::string> escaped = {"\\x1b[31mred.bmp",          "tab\\tand\\\\.bmp",
                                              "latin\xe9\xff.bmp",         "cut\xe3\x81.bmp",
                                              "\xed\xa0\x80surrogate.bmp", "\xe5\x86\x99\xe7\x9c\x9f.bmp"};
    for (const std::string& name : names)
        dir.write("in/" + name, "BM not a bitmap");
    const std::string report = dir.file("report.jsonl");
    const BatchResult run = batch({"--report", report, in, out});
    EXPECT_EQ(run.status, 1);
    std::set<std::string> expected_lines;
    for (const std::string& name : escaped)
        expected_lines.insert(name + ": damaged file (header)");
    const auto lines_of = [](const std::string& text) {
        std::set<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            lines.insert(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    };
    EXPECT_EQ(lines_of(run.err), expected_lines);

    const std::string text = read_all(report);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.find("\\u001b[31mred.bmp"), std::string::npos) << text;
    EXPECT_NE(text.find("latin\\udce9\\udcff.bmp"), std::string::npos) << text;
    EXPECT_NE(text.find("\xe5\x86\x99\xe7\x9c\x9f.bmp"), std::string::npos) << text;  // UTF-8 stays as it is
    const std::string python = "import json, os, sys\n"
                               "for line in open(sys.argv[1], encoding='utf-8'):\n"
                               "    record = json.loads(line)\n"
                               "    if 'status' in record:\n"
                               "        sys.stdout.buffer.write(os.fsencode(record['input']) + b'\\0')\n";
    dir.write("names.py", python);
    ASSERT_EQ(std::system(("python3 " + shell_quoted(dir.file("names.py")) + " " + shell_quoted(report) + " >" +
                           shell_quoted(dir.file("names")))
                              .c_str()),
              0);
    std::set<std::string> read_back;
    const std::string raw = read_all(dir.file("names"));
    for (std::size_t start = 0; start < raw.size(); start = raw.find('\0', start) + 1)
        read_back.insert(raw.substr(start, raw.find('\0', start) - start));
    EXPECT_EQ(read_back, std::set<std::string>(names.begin(), names.end()));

    // A NUL inside a name of a report cuts off nothing after it.
    const BatchResult summed = batch({"--summary", report});
    EXPECT_EQ(summed.status, 1);
    EXPECT_EQ(lines_of(summed.err), expected_lines);
    const std::string forged = dir.write(
        "forged.jsonl",
        R"({"report":"kelvane-batch","shard":"1/1","list":"fnv1a64:0000000000000001","list_files":2,"started":0})"
        "\n"
        R"({"input":"nul\u0000here.bmp","output":null,"status":"failed","reason":"r"})"
        "\n"
        R"({"input":"after.bmp","output":null,"status":"failed","reason":"r"})"
        "\n"
        R"({"end":"complete","input_files":2,"done_files":2,"output_files":0})"
        "\n");
    const BatchResult forged_summed = batch({"--summary", forged});
    EXPECT_EQ(forged_summed.status, 1);
    EXPECT_EQ(lines_of(forged_summed.err), (std::set<std::string>{"nul\\x00here.bmp: r", "after.bmp: r"}));
}

// --report goes only to a name nothing has, like an output: a link, a FIFO,
// a device or a file already there is refused with its reason before
// anything is converted, without waiting for a reader of the FIFO.
TEST_F(BatchSafety, TheReportGoesOnlyToANewFile)
{
    dir.write("in/a.bmp", make_bmp24(2, 2));
    const std::string victim = dir.write("victim.txt", "keep");
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("link.jsonl").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", dir.file("dangling.jsonl").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.jsonl").c_str(), 0644), 0);
    const std::string old = dir.write("old.jsonl", "old report\n");
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.file("link.jsonl"), dir.file("link.jsonl") + " is a symbolic link, never written through"},
        {dir.file("dangling.jsonl"), dir.file("dangling.jsonl") + " is a symbolic link, never written through"},
        {dir.file("fifo.jsonl"), dir.file("fifo.jsonl") + " is not a regular file"},
        {"/dev/null", "/dev/null is not a regular file"},
        {old, old + " exists already; a report never replaces a file"},
        {dir.file("missing/r.jsonl"), "cannot write the output (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const BatchResult result = batch({"--report", c.path, in, out});
        EXPECT_EQ(result.err, "kelvane-batch: " + c.path + ": cannot write the report: " + c.reason + "\n");
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(folder_entries(out).empty());
    }
    EXPECT_EQ(read_all(victim), "keep");
    EXPECT_EQ(read_all(old), "old report\n");
    EXPECT_TRUE(is_link(dir.file("dangling.jsonl")));

    fs::remove_all(out);
    fs::create_directory(out);
    const std::string report = dir.file("new.jsonl");
    const BatchResult made = batch({"--report", report, in, out});
    EXPECT_EQ(made.status, 0) << made.err;
    const std::string written = read_all(report);
    EXPECT_EQ(written.substr(written.find('\n') + 1, 21), R"({"input":"a.bmp","out)") << written;
    EXPECT_TRUE(S_ISREG(mode_of(report)));
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{"a.bmp"});
}

// A small file system of its own, mounted for one test.
class SmallDisk {
public:
    // A failed mount, usual without root, throws nothing: the test asks mounted() and skips itself
    // with error() as the reason.
    SmallDisk(const std::string& folder, const char* size) : folder_(folder)
    {
        fs::create_directory(folder);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_)
            error_ = std::strerror(errno);
    }
    ~SmallDisk()
    {
        // MNT_DETACH takes the mount out of the tree even while something still uses it. The disk
        // is a local of the test and so goes before the fixture's folder that holds it.
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

// The disk fills up during a run: the files that do not fit fail with their
// reason, the writers give up at once, no partial file is left and an old
// output stays as it was.
TEST_F(BatchSafety, AFullDiskFailsEachFileThatDoesNotFitAndLeavesNothingPartial)
{
    SmallDisk disk(dir.file("small"), "320k");
    if (!disk.mounted())
        GTEST_FAIL() << "cannot mount a small tmpfs here (" << disk.error()
                     << "): the full-disk case needs root, as scripts/test.sh runs";
    const std::string small = dir.file("small");
    dir.write("in/fits.bmp", make_bmp24(8, 8, 1));  // 248 bytes in every format
    dir.write("in/large.bmp", make_bmp24(400, 300, 2));  // 360 KB as BMP
    const Bytes old_bytes = bytes_of("old output");
    for (const char* format : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("OFmt=") + format);
        fs::remove_all(small + "/out");
        fs::create_directory(small + "/out");
        dir.write("small/out/large" + std::string(std::string(format) == "0"   ? ".bmp"
                                                  : std::string(format) == "1" ? ".png"
                                                                               : ".jpg"),
                  old_bytes);
        // Fill what is left but 40 KB.
        {
            const auto free_now = fs::space(small).available;
            dir.write("small/filler", std::string(free_now > 40960 ? free_now - 40960 : 0, 'f'));
        }
        // Level 0 and quality 100: outputs larger than the room left.
        const BatchResult result = batch({"--set", std::string("OFmt=") + format, "--set", "Save=1", "--set", "Level=0",
                                          "--set", "Quality=100", "--set", "Sample=1", in, small + "/out"});
        fs::remove(small + "/filler");
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.err, "large.bmp: disk full (No space left on device)\n");
        const std::string extension = std::string(format) == "0"   ? ".bmp"
                                      : std::string(format) == "1" ? ".png"
                                                                   : ".jpg";
        EXPECT_EQ(folder_entries(small + "/out"), (std::vector<std::string>{"fits" + extension, "large" + extension}));
        EXPECT_EQ(read_file_bytes(small + "/out/large" + extension), old_bytes);
    }
    EXPECT_EQ(folder_entries(small), std::vector<std::string>{"out"});
    // The settings file on a full disk stays as it was.
    const std::string settings = dir.write("small/kelvane.ini", "[SImg]\nQuality=9\n");
    dir.write("small/filler", std::string(fs::space(small).available, 'f'));
    const BatchResult saved = batch({"--set", "Quality=10", "--save-settings", settings});
    EXPECT_EQ(saved.status, 2);
    EXPECT_EQ(saved.err,
              "kelvane-batch: " + settings + ": cannot write the settings file: disk full (No space left on device)\n");
    EXPECT_EQ(read_file_bytes(settings), bytes_of("[SImg]\nQuality=9\n"));
}

// A large output fills the disk while small ones are written beside it:
// those that failed for want of room are converted again once alone, so the
// run ends as one file after another would, with only the large file failed.
TEST_F(BatchSafety, AFullDiskInAParallelRunFailsWhatOneAtATimeFails)
{
    SmallDisk disk(dir.file("small"), "96k");
    if (!disk.mounted())
        GTEST_FAIL() << "cannot mount a small tmpfs here (" << disk.error()
                     << "): the full-disk case needs root, as scripts/test.sh runs";
    const std::string small = dir.file("small");
    fs::remove_all(in);
    fs::create_directory(in);
    dir.write("in/big.bmp", make_bmp24(1500, 1000, 1));  // 4.5 MB as BMP
    std::vector<std::string> fitting;
    for (int i = 0; i < 8; ++i) {
        dir.write("in/s" + std::to_string(i) + ".bmp", make_bmp24(48, 48, static_cast<std::uint8_t>(i)));
        fitting.push_back("s" + std::to_string(i) + ".bmp");
    }
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        fs::remove_all(small + "/out");
        fs::create_directory(small + "/out");
        const BatchResult result = batch({"-j", jobs, in, small + "/out"});
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.err, "big.bmp: disk full (No space left on device)\n");
        EXPECT_EQ(folder_entries(small + "/out"), fitting);
        EXPECT_EQ(read_file_bytes(small + "/out/s7.bmp"), make_bmp24(48, 48, 7));
    }
}

}  // namespace

}  // namespace kelvane
