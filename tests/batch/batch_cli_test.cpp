// kelvane-batch as a user runs it: exit status, what goes to standard output
// and standard error, and the files it writes.
#include "batch/batch_window.h"
#include "run/folder_list.h"
#include "run/run.h"
#include "platform/terminal.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace kelvane {

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

std::string read_all(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BatchCli : public ::testing::Test {
protected:
    BatchCli()
    {
        std::filesystem::create_directory(in);
        std::filesystem::create_directory(out);
        dir.write("in/b.bmp", make_bmp24(4, 2, 1));
        dir.write("in/a.bmp", make_bmp24(3, 3, 2));
    }
    Result run(const std::string& arguments)
    {
        std::string command = std::string(KELVANE_BINARY_DIR) + "/batch/kelvane-batch --settings " +
                              shell_quoted(settings) + " " + arguments + " >" + shell_quoted(dir.file("stdout")) + " 2>" +
                              shell_quoted(dir.file("stderr"));
        int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_all(dir.file("stdout")), read_all(dir.file("stderr"))};
    }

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
    std::filesystem::create_directory(dir.file("empty"));
    const Case cases[] = {
        {"", "INPUT_FOLDER and OUTPUT_FOLDER are needed"},
        {"--bogus " + shell_quoted(in) + " " + shell_quoted(out), "unknown option --bogus"},
        {"--set Nope=1 " + shell_quoted(in) + " " + shell_quoted(out), "unknown setting Nope"},
        {"--set \xE3\x81\x82=1 " + shell_quoted(in) + " " + shell_quoted(out), "unknown setting \xE3\x81\x82"},
        {shell_quoted(dir.file("missing")) + " " + shell_quoted(out), "Error: 入力元フォルダが無効です。"},
        {shell_quoted(in) + " ''", "Error: 出力先フォルダが設定されていません。"},
        {shell_quoted(dir.file("empty")) + " " + shell_quoted(out), "Error: 対象ファイルがありません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto result = run(c.arguments);
        EXPECT_EQ(result.status, 2);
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
    EXPECT_TRUE(line.starts_with("a.bmp\t0 KB\t")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3);
    std::getline(lines, line);
    EXPECT_TRUE(line.starts_with("b.bmp\t")) << line;

    auto dry = run("--dry-run --set SetName=1 --set PNum=2 --set SNum=7 --name-base p " + shell_quoted(in) + " " +
                   shell_quoted(out));
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.out, "a.bmp\tp07.bmp\nb.bmp\tp08.bmp\n");
    EXPECT_TRUE(folder_entries(out).empty());

    std::string saved = dir.file("saved.ini");
    auto save = run("--set OFmt=1 --set Quality=300 --set IH0=/photos --save-settings " + shell_quoted(saved));
    EXPECT_EQ(save.status, 0);
    std::string text = read_all(saved);
    for (const char* key : {"[Awin]\nTop=0\nIPSet=0\nOPSet=0\nEndMes=0\nISPath=\nOSPath=\nILPath=\nOLPath=\n"
                            "IH0=/photos\nIH1=\n",
                            "[SImg]\nIFmt=0\nOFmt=1\n", "Quality=44\n",
                            "Save=2\nExifTurn=1\nToSRGB=1\nKeepExif=0\nAlphaBG=0\nAlphaColor=FFFFFF\n[Path]\nSPI=\n"})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
}

TEST(BatchInterrupt, CtrlCStopsTheRunAfterTheCurrentFile)
{
    TempDir dir;
    for (int i = 0; i < 4; ++i)
        dir.write("f" + std::to_string(i) + ".bmp", make_bmp24(2, 2));
    std::filesystem::create_directory(dir.file("out"));
    t_save_image settings;
    settings.input_format = 1000;
    settings.output_format = 2000;
    settings.same_name_mode = 2;
    t_load_image image;
    t_save_func steps;
    t_active_window window;
    std::string comment;
    BatchWindow ui(settings, window);
    ui.input_text = dir.path();
    ui.output_text = dir.file("out");
    t_session session{settings, image, steps, window, comment, ui};
    list_folder(session, dir.path());

    platform::catch_interrupt();
    std::raise(SIGINT);
    testing::internal::CaptureStdout();
    start_batch(session);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "入力ファイル数  4\n出力ファイル数  1\n");
    EXPECT_TRUE(ui.stopped);
    EXPECT_EQ(ui.summary.input_files, 4);
    EXPECT_EQ(ui.summary.output_files, 1);
}

}  // namespace

}  // namespace kelvane
