// api/kelvane.h as another program uses it: the example program converts a
// folder, and a request's files, events, stop and refusals.
#include "api/kelvane.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace kelvane {

namespace {

// Runs the library through its public header in two ways: by starting the built example program on
// a folder and by calling convert_files directly. The first way goes through run_command, which
// hands back exit status and output, and the pictures written are then checked by outside tools.
// The second way uses t_recorded_events, which stores what the run reports and answers its
// question whether to stop. Each test works in its own TempDir and has to make the input and
// output folders first, because a missing one is a refusal.
struct t_output {
    int status = -1;
    std::string text;
};

t_output run_command(const std::string& command)
{
    t_output output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    // fread gives 0 at the end of the output, which ends the loop. The length passed to append
    // keeps bytes that hold a NUL and cuts off what an earlier, longer read left in the buffer.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.text.append(buffer, got);
    const int status = pclose(pipe);
    // A command ended by a signal has no exit status and gets -1, which no exit status equals, as
    // those run from 0 to 255.
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Each file and an independent reading of it: ImageMagick's pixel difference.
int differing_pixels(const std::string& one, const std::string& other)
{
    // compare prints its count on standard error, hence 2>&1, and null: drops the difference
    // picture. Without a number at the start of the text stoi throws, so a missing tool fails the
    // test instead of passing as 0.
    return std::stoi(run_command("compare -metric AE " + quoted(one) + " " + quoted(other) + " null: 2>&1").text);
}

TEST(ConvertFolderExample, ConvertsEveryPictureOfAFolderToPng)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("in"));
    std::filesystem::create_directories(dir.file("out"));
    dir.write("in/a.bmp", make_bmp24(7, 5, 3));
    dir.write("in/b.bmp", make_bmp24(4, 9, 8));
    dir.write("in/c.bmp", "BM not a bitmap");
    const t_output output =
        run_command(std::string(KELVANE_CONVERT_FOLDER) + " " + quoted(dir.file("in")) + " " + quoted(dir.file("out")));
    EXPECT_EQ(output.status, 1);  // c.bmp is damaged
    EXPECT_NE(output.text.find("a.bmp -> a.png\n"), std::string::npos) << output.text;
    EXPECT_NE(output.text.find("b.bmp -> b.png\n"), std::string::npos) << output.text;
    EXPECT_NE(output.text.find("c.bmp: "), std::string::npos) << output.text;
    EXPECT_NE(output.text.find("2 of 3 converted\n"), std::string::npos) << output.text;
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        const std::string png = dir.file(std::string("out/") + name + ".png");
        EXPECT_EQ(run_command("pngcheck -q " + quoted(png)).status, 0);
        EXPECT_EQ(differing_pixels(dir.file(std::string("in/") + name + ".bmp"), png), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/c.png")));

    // Nothing to do: exit status 2, nothing written.
    EXPECT_EQ(run_command(std::string(KELVANE_CONVERT_FOLDER) + " " + quoted(dir.file("in")) + " " +
                          quoted(dir.file("missing")) + " 2>/dev/null")
                  .status,
              2);
}

class t_recorded_events : public t_run_events {
public:
    std::vector<std::string> done;
    std::vector<std::pair<std::int32_t, std::int32_t>> steps;
    // The value is compared with the size of done, so 1 lets one file finish and 0 would ask for
    // the stop before the first.
    int stop_after = -1;  // files done before the stop is asked; -1 never

    void file_done(const t_file_record& record) override { done.push_back(record.input); }
    void progress(std::int32_t done_files, std::int32_t total) override { steps.emplace_back(done_files, total); }
    bool stop_requested() override { return stop_after >= 0 && static_cast<int>(done.size()) >= stop_after; }
};

TEST(ConvertFiles, TheRequestsFilesInItsOrderWithEventsAndAStop)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("in"));
    std::filesystem::create_directories(dir.file("out"));
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        dir.write(std::string("in/") + name, make_bmp24(3, 2));
    t_request request;
    request.settings = default_settings();
    // With one thread the files run one after the other, which the exact order of events and the
    // stop after one file depend on.
    request.settings.threads = 1;
    request.input_folder = dir.file("in");
    request.output_folder = dir.file("out");
    // Neither sorted nor complete: b.bmp is in the folder but not asked for, and missing.bmp is
    // asked for but not there.
    request.files = {"c.bmp", "a.bmp", "missing.bmp"};

    t_recorded_events events;
    t_answer answer = convert_files(request, events);
    ASSERT_EQ(answer.refusal, t_refusal::none);
    EXPECT_EQ(events.done, (std::vector<std::string>{"c.bmp", "a.bmp", "missing.bmp"}));
    // The failed third file moves the progress on too, so the last step is 3 of 3 although only
    // two outputs are written.
    EXPECT_EQ(events.steps, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 3}, {2, 3}, {3, 3}}));
    ASSERT_EQ(answer.result.files.size(), 3u);
    EXPECT_EQ(answer.result.files[0].output, "c.bmp");
    EXPECT_EQ(answer.result.files[2].failure.reason, failure_reason::missing_file);
    EXPECT_EQ(answer.result.output_files, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/b.bmp")));
    EXPECT_FALSE(answer.result.stopped);

    // A stop asked after the first file starts no other.
    t_recorded_events stopping;
    stopping.stop_after = 1;
    // The first run left no b.bmp in the output folder, so finding it there afterwards shows that
    // this run wrote it.
    request.files = {"b.bmp", "a.bmp"};
    answer = convert_files(request, stopping);
    EXPECT_TRUE(answer.result.stopped);
    EXPECT_EQ(stopping.done, std::vector<std::string>{"b.bmp"});
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/b.bmp")));
}

TEST(ConvertFiles, RefusalsConvertNothing)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("in"));
    std::filesystem::create_directories(dir.file("empty"));
    std::filesystem::create_directories(dir.file("out"));
    dir.write("in/a.bmp", make_bmp24(2, 2));
    struct t_case {
        const char* input;
        const char* output;
        t_refusal refusal;
    };
    const t_case cases[] = {
        {"missing", "out", t_refusal::input_folder_missing},
        {"in", "missing", t_refusal::output_folder_missing},
        {"in/a.bmp", "out", t_refusal::input_folder_missing},
        {"empty", "out", t_refusal::no_files},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.input + std::string(" ") + c.output);
        t_request request;
        request.settings = default_settings();
        request.input_folder = dir.file(c.input);
        request.output_folder = dir.file(c.output);
        t_run_events events;
        EXPECT_EQ(convert_files(request, events).refusal, c.refusal);
    }
    // Three of the four cases name this folder as their output, so a refusal that came after some
    // writing would show here.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));
}

}  // namespace

}  // namespace kelvane
