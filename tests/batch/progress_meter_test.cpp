// The progress line of kelvane-batch: the bar, files done, the rate over the
// last seconds and the time left at that rate.
#include "batch/progress_meter.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

using namespace std::chrono_literals;
using t_clock = t_progress_meter::t_clock;

TEST(ProgressMeter, LinesAsFilesFinish)
{
    struct Case {
        const char* what;
        std::int32_t total;
        std::vector<t_clock::duration> finishes;  // after the start
        t_clock::duration now;
        std::string line;
    };
    const std::string empty_bar(40, ' ');
    const Case cases[] = {
        {"nothing done yet: no rate", 40, {}, 3s, "[" + empty_bar + "] 0/40"},
        {"two files in the first second",
         40,
         {500ms, 1s},
         1s,
         "[##" + std::string(38, ' ') + "] 2/40  2.0 files/s  0:19 left"},
        // Eight workers finishing together: the rate counts them all.
        {"eight at once after two seconds", 16, std::vector<t_clock::duration>(8, 2s), 2s,
         "[" + std::string(20, '#') + std::string(20, ' ') + "] 8/16  4.0 files/s  0:02 left"},
        // Only the last five seconds count: a slow start is forgotten.
        {"the rate follows a change of pace",
         100,
         {1s, 20s, 21s, 22s, 23s, 24s},
         24s,
         "[##" + std::string(38, ' ') + "] 6/100  1.0 files/s  1:34 left"},
        // Slower than the window: the average since the start.
        {"hours", 10000, {10s}, 10s, "[" + empty_bar + "] 1/10000  0.1 files/s  27:46:30 left"},
        {"all done", 3, {1s, 2s, 3s}, 3s, "[" + std::string(40, '#') + "] 3/3  1.0 files/s  0:00 left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t_progress_meter meter;
        const t_clock::time_point start{};
        meter.start(c.total, start);
        for (auto after : c.finishes)
            meter.file_done(start + after);
        EXPECT_EQ(meter.line(start + c.now), c.line);
    }
}

}  // namespace

}  // namespace kelvane
