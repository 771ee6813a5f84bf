// What a run tells its caller, in order: the start with the files it will
// take up, each file's start with the name it will be written under, its
// end and its progress step, and a stop heard once. One file at a time, so
// that the order is the run's own and not the workers' timing.
#include "run/drop_conversion.h"
#include "run/run.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/recorded_events.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

using t_lines = std::vector<std::string>;

class RunEvents : public ::testing::Test {
protected:
    RunEvents()
    {
        std::filesystem::create_directory(in_);
        std::filesystem::create_directory(out_);
        t.settings.threads = 1;
        t.settings.output_format = t_output_format::bmp;
        t.settings.same_name_mode = t_same_name::another_name;
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
            dir.write(std::string("in/") + name, make_bmp24(3, 2));
    }
    t_run_request request(t_lines files) const { return {in_, out_, std::move(files)}; }

    TempDir dir;
    std::string in_ = dir.file("in");
    std::string out_ = dir.file("out");
    TestSession t;
};

TEST_F(RunEvents, EachFileStartsEndsAndStepsInRequestOrder)
{
    // b.bmp is there already: the another-name rule writes it as b+.bmp.
    dir.write("out/b.bmp", "old");
    RecordedEvents events;
    const t_run_answer answer = start_batch(t.session, request({"c.bmp", "b.bmp", "a.bmp"}), events);
    ASSERT_EQ(answer.refusal, t_refusal::none);
    EXPECT_EQ(events.lines,
              (t_lines{"started 3", "file 0 c.bmp -> c.bmp", "done c.bmp", "progress 1/3", "file 1 b.bmp -> b+.bmp",
                       "done b.bmp", "progress 2/3", "file 2 a.bmp -> a.bmp", "done a.bmp", "progress 3/3"}));
    EXPECT_EQ(answer.result.output_files, 3);
    EXPECT_FALSE(answer.result.stopped);
}

TEST_F(RunEvents, AFileRefusedBeforeItStartsEndsWithoutStarting)
{
    t.settings.same_name_mode = t_same_name::dont_save;
    dir.write("out/a.bmp", "old");
    RecordedEvents events;
    const t_run_answer answer = start_batch(t.session, request({"a.bmp", "b.bmp"}), events);
    EXPECT_EQ(events.lines, (t_lines{"started 2", "done a.bmp", "progress 1/2", "file 1 b.bmp -> b.bmp", "done b.bmp",
                                     "progress 2/2"}));
    EXPECT_EQ(answer.result.output_files, 1);
}

TEST_F(RunEvents, AStopAfterTheFirstFileIsAcknowledgedOnceAndNothingStartsAfterIt)
{
    RecordedEvents events;
    events.stop_answer = [](int) { return true; };
    const t_run_answer answer = start_batch(t.session, request({"a.bmp", "b.bmp", "c.bmp"}), events);
    EXPECT_EQ(events.lines,
              (t_lines{"started 3", "file 0 a.bmp -> a.bmp", "done a.bmp", "progress 1/3", "stop acknowledged"}));
    EXPECT_TRUE(answer.result.stopped);
    EXPECT_EQ(answer.result.done_files, 1);
    EXPECT_EQ(folder_entries(out_), t_lines{"a.bmp"});
}

// With two workers the run asks while the first file is in flight, before
// it starts the second: the stop comes before that file ends, and the
// questions after it (while waiting, after the file) hear it again.
TEST_F(RunEvents, AStopBesideAFileInFlightIsAcknowledgedBeforeItEnds)
{
    t.settings.threads = 2;
    RecordedEvents events;
    events.stop_answer = [](int) { return true; };
    events.waiting_answer = [](int) { return true; };
    const t_run_answer answer = start_batch(t.session, request({"a.bmp", "b.bmp", "c.bmp"}), events);
    EXPECT_EQ(events.lines,
              (t_lines{"started 3", "file 0 a.bmp -> a.bmp", "stop acknowledged", "done a.bmp", "progress 1/3"}));
    EXPECT_TRUE(answer.result.stopped);
}

TEST_F(RunEvents, ARefusedRunSaysNothingBeforeItsAnswer)
{
    struct Case {
        std::string input;
        std::string output;
        t_lines files;
        t_refusal refusal;
    };
    const Case cases[] = {
        {"", out_, {"a.bmp"}, t_refusal::input_folder_unset},
        {dir.file("none"), out_, {"a.bmp"}, t_refusal::input_folder_missing},
        {in_, "", {"a.bmp"}, t_refusal::output_folder_unset},
        {in_, dir.file("in/a.bmp"), {"a.bmp"}, t_refusal::output_folder_missing},
        {in_, out_, {}, t_refusal::no_files},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " " + c.output);
        RecordedEvents events;
        const t_run_answer answer = start_batch(t.session, {c.input, c.output, c.files}, events);
        EXPECT_EQ(answer.refusal, c.refusal);
        EXPECT_TRUE(events.lines.empty());
        EXPECT_TRUE(answer.result.files.empty());
    }
    t.settings.naming_mode = t_naming::pattern;
    t.settings.name_pattern = "{nothing}";
    RecordedEvents events;
    const t_run_answer answer = start_batch(t.session, request({"a.bmp"}), events);
    EXPECT_EQ(answer.refusal, t_refusal::name_pattern);
    EXPECT_EQ(answer.pattern.problem, t_pattern_problem::unknown_field);
    EXPECT_TRUE(events.lines.empty());
    EXPECT_TRUE(folder_entries(out_).empty());
}

TEST_F(RunEvents, ADropIsARunOfOneFile)
{
    RecordedEvents events;
    const t_run_answer answer = convert_dropped_file(t.session, out_, dir.file("in/b.bmp"), events);
    EXPECT_EQ(events.lines, (t_lines{"started 1", "file 0 b.bmp -> b.bmp", "done b.bmp", "progress 1/1"}));
    EXPECT_EQ(answer.result.output_files, 1);
    RecordedEvents refused;
    EXPECT_EQ(convert_dropped_file(t.session, dir.file("none"), dir.file("in/b.bmp"), refused).refusal,
              t_refusal::output_folder_missing);
    EXPECT_TRUE(refused.lines.empty());
}

}  // namespace

}  // namespace kelvane
