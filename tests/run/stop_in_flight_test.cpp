// A second stop asked for while a file is converted (a second Ctrl-C, or
// Esc in the window) ends that file at its reader's next row or scan (a
// first one lets it finish): it counts as not converted, with the reason "stopped before it was
// converted", and leaves nothing in the output folder. The order is
// forced: the file's reading starts only once the stop has reached it.
#include "formats/jpeg.h"
#include "formats/spi.h"
#include "formats/spi_library.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system_calls.h"
#include "records/file_stop.h"
#include "run/folder_list.h"
#include "run/plan.h"
#include "run/run.h"
#include "tests/formats/jpeg_fixture.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/recorded_events.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace kelvane {

namespace {

using namespace std::chrono_literals;

// The readers, asked to stop before their first row, end there; not asked,
// they read the file.
TEST(StopInFlight, EachReaderEndsAtItsNextRowOrScanOnceAStopIsAsked)
{
    TempDir dir;
    t_encode_options progressive;
    progressive.progressive = true;
    const std::string baseline = dir.write("baseline.jpg", encode_jpeg(photo_picture(64, 48), {}));
    const std::string scans = dir.write("progressive.jpg", encode_jpeg(photo_picture(64, 48), progressive));
    write_ppm(dir.file("source.ppm"), source_picture(64, 48));
    run_tool("convert-im6.q16 " + quoted(dir.file("source.ppm")) + " " + quoted(dir.file("picture.gif")));
    const t_plugin_scan& plugins = shipped_plugins();
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        std::atomic<bool> stop{asked};
        t_stop_watch watch(stop);
        for (const std::string& path : {baseline, scans}) {
            SCOPED_TRACE(path);
            t_image image;
            auto file = platform::File::open_read(path);
            EXPECT_EQ(jpeg_load(image, file), asked ? t_jpeg_status::stopped : t_jpeg_status::ok);
            release_image(image);
        }
        t_image image;
        const t_spi_outcome outcome = spi_load(image, plugins, dir.file("picture.gif"));
        EXPECT_EQ(outcome.status, asked ? t_spi_status::stopped : t_spi_status::ok);
        EXPECT_EQ(failure_text(failure_of(outcome)), asked ? "stopped before it was converted" : "converted");
        release_image(image);
    }
    // The GIF plug-in asks after each line of the frame.
    auto gif = spi_open(KELVANE_SHIPPED_PLUGIN_DIR, "gif.spi", true);
    ASSERT_TRUE(gif && gif->get_picture);
    kelvane_spi_handle info = nullptr;
    kelvane_spi_handle bits = nullptr;
    auto stop_now = [](int, int, long) { return 1; };
    EXPECT_EQ(gif->get_picture(dir.file("picture.gif").c_str(), 0, 0, &info, &bits, stop_now, 0), KELVANE_SPI_STOPPED);
}

std::atomic<bool> file_started{false};

// Holds the file until the run's stop reaches it, then converts it as a run
// does.
t_failure convert_after_the_stop(const t_conversion& conversion, const std::string& input_path,
                                 std::string& output_path)
{
    file_started = true;
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!stop_requested() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(stop_requested()) << "the stop never reached the file in flight";
    return convert_file(conversion, input_path, output_path);
}

// in/ holding a.EXT and b.EXT, both of the bytes, and an empty out/.
void write_two_inputs(const TempDir& dir, const std::string& extension, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(dir.file("in"));
    std::filesystem::create_directories(dir.file("out"));
    dir.write("in/a" + extension, bytes);
    dir.write("in/b" + extension, bytes);
}

// A run of the two inputs, one file at a time, to the output format; every
// file's output is overwritten.
void plan_two_file_run(TestSession& t, const TempDir& dir, t_output_format format)
{
    t.settings.input_folder = dir.file("in");
    t.settings.output_folder = dir.file("out");
    t.settings.output_format = format;
    t.settings.threads = 1;
    window_list_folder(t.front, t.settings.input_folder);
    ASSERT_EQ(t.ui.names().size(), 2u);
    t.run.ticked_count = 2;
    t.settings.same_name_mode = t_same_name::overwrite;
    choose_plan(t.session);
}

void expect_stopped_with_nothing_left(const t_run_result& result, const TempDir& dir)
{
    EXPECT_TRUE(result.stopped);
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.files[0].failure.reason, failure_reason::stopped);
    EXPECT_EQ(result.done_files, 1);
    EXPECT_EQ(result.output_files, 0);
    EXPECT_TRUE(folder_entries(dir.file("out")).empty());
}

// PNG through the whole picture, JPEG to JPEG row by row.
TEST(StopInFlight, AStopEndsTheFileInFlightAndLeavesNothing)
{
    for (const t_output_format format : {t_output_format::png, t_output_format::jpeg}) {
        SCOPED_TRACE(static_cast<int>(format));
        TempDir dir;
        write_two_inputs(dir, ".jpg", encode_jpeg(photo_picture(640, 480), {}));
        TestSession t;
        plan_two_file_run(t, dir, format);
        const t_run_request request = window_request(t.ui);
        file_started = false;
        RecordedEvents events;
        events.waiting_answer = [](int) { return file_started.load(); };
        events.stop_answer = [](int) { return file_started.load(); };
        events.in_flight_answer = [] { return file_started.load(); };
        const t_run_result result = run_batch(t.session, request.files, events, convert_after_the_stop);
        expect_stopped_with_nothing_left(result, dir);
    }
}

// Holds the output's first write until the run's stop has reached the file.
struct t_stop_while_writing : platform::t_system_calls {
    std::atomic<bool> wrote{false};
    std::atomic<bool> stop_seen{false};
    ssize_t write(int fd, const void* buffer, size_t bytes) override
    {
        if (!wrote.exchange(true)) {
            const auto give_up = std::chrono::steady_clock::now() + 60s;
            while (!stop_requested() && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(1ms);
            stop_seen = stop_requested();
        }
        return t_system_calls::write(fd, buffer, bytes);
    }
};

// The second stop comes while the output is written: the writer ends, and
// the file counts as stopped (not as a failed write or too large); the
// JPEG written row by row, whose one write is the whole file, does not
// take its name.
TEST(StopInFlight, AStopWhileTheOutputIsWrittenEndsItAndLeavesNothing)
{
    // Noise: more than one piece of the PNG writer, more than one write of
    // the JPEG writer's buffer.
    t_bmp_fixture noise{.width = 1024, .height = 1024};
    noise.pixels.resize(3u * 1024 * 1024);
    std::uint32_t seed = 5;
    for (auto& byte : noise.pixels) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    const std::vector<std::uint8_t> noise_bmp = build_bmp(noise);
    const std::vector<std::uint8_t> photo_jpeg = encode_jpeg(photo_picture(1024, 768), {});
    struct t_case {
        const char* name;
        t_output_format format;
        const char* extension;
        const std::vector<std::uint8_t>& input;
    };
    for (const t_case& c : {t_case{"png", t_output_format::png, ".bmp", noise_bmp},
                            t_case{"jpeg", t_output_format::jpeg, ".bmp", noise_bmp},
                            t_case{"jpeg row by row", t_output_format::jpeg, ".jpg", photo_jpeg}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_two_inputs(dir, c.extension, c.input);
        TestSession t;
        plan_two_file_run(t, dir, c.format);
        const t_run_request request = window_request(t.ui);
        t_stop_while_writing calls;
        platform::t_system_calls_swap swap(calls);
        RecordedEvents events;
        events.waiting_answer = [&](int) { return calls.wrote.load(); };
        events.stop_answer = [&](int) { return calls.wrote.load(); };
        events.in_flight_answer = [&] { return calls.wrote.load(); };
        const t_run_result result = run_batch(t.session, request.files, events);
        EXPECT_TRUE(calls.stop_seen) << "the stop never reached the file being written";
        expect_stopped_with_nothing_left(result, dir);
    }
}

// The window's Esc, in the order a user gives it: the first stop starts no
// other file and leaves the one in flight converting; a second one, given
// only once the file has seen the first pass by, ends it.
struct t_two_escs {
    std::atomic<bool> file_started{false};
    std::atomic<int> pumps{0};
    std::atomic<int> first_esc_pump{-1};
    std::atomic<int> second_esc_pump{-1};
    std::atomic<bool> ready_for_second{false};
    std::atomic<bool> stopped_by_first{false};
};
t_two_escs* two_escs = nullptr;

// Waits until the window has pumped twice after the pump that gave Esc (the
// driver asks whether to end the files in flight before each pump).
void wait_for_pumps_after(const std::atomic<int>& esc_pump)
{
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while ((esc_pump < 0 || two_escs->pumps < esc_pump + 2) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(esc_pump, 0) << "the window never gave its Esc";
}

t_failure convert_between_two_escs(const t_conversion& conversion, const std::string& input_path,
                                   std::string& output_path)
{
    two_escs->file_started = true;
    wait_for_pumps_after(two_escs->first_esc_pump);
    two_escs->stopped_by_first = stop_requested();
    two_escs->ready_for_second = true;
    wait_for_pumps_after(two_escs->second_esc_pump);
    return convert_file(conversion, input_path, output_path);
}

TEST(StopInFlight, ASecondEscInTheWindowEndsTheFileInFlight)
{
    TempDir dir;
    write_two_inputs(dir, ".jpg", encode_jpeg(photo_picture(640, 480), {}));
    TestSession t;
    t.settings.output_format = t_output_format::png;
    t.settings.same_name_mode = t_same_name::overwrite;
    t.settings.threads = 1;
    t.ui.input_folder_text = dir.file("in");
    t.ui.output_folder_text = dir.file("out");
    window_list_folder(t.front, dir.file("in"));
    ASSERT_EQ(t.ui.names().size(), 2u);
    t_two_escs escs;
    two_escs = &escs;
    t.ui.waiting_answer = [&](int) {
        const int pump = escs.pumps;
        bool esc = false;
        if (escs.file_started && escs.first_esc_pump < 0) {
            escs.first_esc_pump = pump;
            esc = true;
        } else if (escs.ready_for_second && escs.second_esc_pump < 0) {
            escs.second_esc_pump = pump;
            esc = true;
        }
        ++escs.pumps;
        return esc;
    };
    const t_run_answer answer = window_start_batch(t.front, convert_between_two_escs);
    two_escs = nullptr;

    EXPECT_FALSE(escs.stopped_by_first) << "the first Esc ended the file in flight";
    ASSERT_EQ(answer.refusal, t_refusal::none);
    EXPECT_TRUE(answer.result.stopped);
    ASSERT_EQ(answer.result.files.size(), 1u);
    EXPECT_EQ(answer.result.files[0].failure.reason, failure_reason::stopped);
    EXPECT_EQ(answer.result.output_files, 0);
    EXPECT_TRUE(folder_entries(dir.file("out")).empty());
    // The title says at the second Esc that the file is being ended.
    EXPECT_EQ(t.ui.titles, (std::vector<std::string>{"処理中... (ESCキーで中止)",
                                                     "処理中のファイルを打ち切っています...", "Kelvane"}));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].details,
              "中止しました。変換を始めなかったファイル数  1\na.jpg: " +
                  failure_text(make_failure(failure_reason::stopped), text_language::japanese) + "\n");
}

}  // namespace

}  // namespace kelvane
