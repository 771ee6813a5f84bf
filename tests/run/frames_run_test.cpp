// A run converting files frame by frame (Frames) counts each file it took
// up once, whatever became of its other frames, and leaves nothing of its
// frames to the next run or name check of the same session.
#include "run/name_preview.h"
#include "run/plan.h"
#include "run/run.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/recorded_events.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

// A stop heard after a GIF's first frame ends the run: the file counts as
// taken up once and the next file as not started; afterwards the name
// check of the same session numbers from the start, a file of frames
// sharing its number.
TEST(FramesRun, AStopBetweenFramesCountsTheFileOnceAndTheNextNamesStartAfresh)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("in"));
    std::filesystem::create_directories(dir.file("out"));
    run_tool("convert -size 8x6 xc:red xc:lime xc:blue " + quoted(dir.file("in/a.gif")));
    run_tool("convert -size 8x6 xc:blue " + quoted(dir.file("in/b.gif")));
    TestSession t;
    t.plugins.program_folder = KELVANE_SHIPPED_PLUGIN_DIR;
    t.settings.input_folder = dir.file("in");
    t.settings.output_folder = dir.file("out");
    t.settings.output_format = t_output_format::png;
    t.settings.threads = 1;
    t.settings.all_frames = 1;
    t.settings.naming_mode = t_naming::numbered;
    t.settings.name_base = "p_";
    t.settings.same_name_mode = t_same_name::overwrite;
    window_list_folder(t.front, t.settings.input_folder);
    const t_run_request request{dir.file("in"), dir.file("out"), window_request(t.ui).files};
    ASSERT_EQ(request.files, (std::vector<std::string>{"a.gif", "b.gif"}));

    RecordedEvents events;
    events.stop_answer = [](int) { return true; };
    const t_run_answer answer = start_batch(t.session, request, events);
    ASSERT_EQ(answer.refusal, t_refusal::none);
    EXPECT_TRUE(answer.result.stopped);
    ASSERT_EQ(answer.result.files.size(), 1u);
    EXPECT_EQ(answer.result.files[0].frame, 1u);
    EXPECT_EQ(answer.result.input_files, 2);
    EXPECT_EQ(answer.result.done_files, 1);

    const t_name_preview preview = preview_names(t.session, request);
    ASSERT_EQ(preview.refusal, t_refusal::none);
    EXPECT_EQ(preview.rows,
              (std::vector<std::pair<std::string, std::string>>{
                  {"a.gif", "p_0-1.png"}, {"a.gif", "p_0-2.png"}, {"a.gif", "p_0-3.png"}, {"b.gif", "p_1.png"}}));
}

}  // namespace

}  // namespace kelvane
