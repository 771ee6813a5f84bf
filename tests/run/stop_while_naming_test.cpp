// A stop (Esc in the window, Ctrl-C in kelvane-batch: both reach the run
// through its pump) asked for while the next file waits for its name: that
// file and every later one never start. The order is forced: the first file
// converts until the pump that comes while the second waits releases it.
#include "platform/paths.h"
#include "run/folder_list.h"
#include "run/image_steps.h"
#include "run/naming.h"
#include "run/run.h"
#include "tests/support/recorded_events.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace kelvane {

namespace {

// What the conversions share with the test (the run takes a plain
// function).
struct t_stop_script {
    std::mutex mutex;
    std::condition_variable released_signal;
    bool released = false;
    std::vector<std::string> converted;  // inputs, as their conversions began
};

t_stop_script* script = nullptr;

// The first file holds its output until released.
t_failure held_conversion(const t_conversion&, const std::string& input_path, std::string& output_path)
{
    std::unique_lock lock(script->mutex);
    const std::string input = last_component(input_path);
    script->converted.push_back(input);
    if (script->converted.size() == 1 &&
        !script->released_signal.wait_for(lock, std::chrono::seconds(60), [] { return script->released; }))
        ADD_FAILURE() << "the first file was never released";
    std::ofstream(output_path) << input;
    return {};
}

// a.png and a.bmp both want a.txt: the second waits for the first, in the
// overwrite rule before it starts, in the "+" rule to learn whether a.txt is
// there. c.bmp comes after. The driving thread pumps once beside the first
// file before it names the second (waiting pump 0); every later waiting
// pump comes while the second waits for its name.
TEST(StopWhileNaming, TheFileWaitingForItsNameAndLaterOnesNeverStart)
{
    struct Case {
        const char* what;
        t_same_name rule;
    };
    const Case cases[] = {
        {"overwrite", t_same_name::overwrite},
        {"another name", t_same_name::another_name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t_stop_script shared;
        script = &shared;
        TempDir dir;
        std::filesystem::create_directories(dir.file("in"));
        std::filesystem::create_directories(dir.file("out"));
        for (const char* name : {"a.bmp", "a.png", "c.bmp"})
            dir.write(std::string("in/") + name, "x");
        TestSession t;
        t.settings.input_folder = dir.file("in");
        t.settings.output_folder = dir.file("out");
        t.settings.threads = 2;
        window_list_folder(t.front, t.settings.input_folder);
        ASSERT_EQ(t.ui.names().size(), 3u);
        ASSERT_EQ(t.ui.names()[2], "c.bmp");
        const std::string first = t.ui.names()[0];
        const t_run_request request = window_request(t.ui);
        t.run.ticked_count = static_cast<std::int32_t>(request.files.size());
        t.plan.naming = t_naming::from_input;
        t.plan.output = t_output_format::bmp;
        t.plan.extension = ".txt";
        t.plan.same_name = c.rule;
        int stop_answers = 0;
        RecordedEvents events;
        events.waiting_answer = [&](int waiting_pump) {
            if (waiting_pump == 0)
                return false;
            std::lock_guard lock(shared.mutex);
            shared.released = true;
            shared.released_signal.notify_all();
            ++stop_answers;
            return true;
        };
        const t_run_result result = run_batch(t.session, request.files, events, held_conversion);

        EXPECT_GE(stop_answers, 1);
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(shared.converted, std::vector<std::string>{first});
        std::vector<std::string> recorded;
        for (const t_file_record& record : result.files)
            recorded.push_back(record.input);
        EXPECT_EQ(recorded, std::vector<std::string>{first});
        EXPECT_EQ(result.done_files, 1);
        EXPECT_EQ(folder_entries(dir.file("out")), std::vector<std::string>{"a.txt"});
        script = nullptr;
    }
}

}  // namespace

}  // namespace kelvane
