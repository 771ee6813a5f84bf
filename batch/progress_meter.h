// The progress line of kelvane-batch: files done of all, the current rate
// and the time left at that rate.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace kelvane {

class t_progress_meter {
public:
    using t_clock = std::chrono::steady_clock;

    // done: files done already when the count starts at now.
    void start(std::int32_t total, t_clock::time_point now, std::int32_t done = 0);
    void file_done(t_clock::time_point now);
    // Files per second over the last few seconds (since the start when
    // fewer than two finished in them); 0 before the first file.
    double rate(t_clock::time_point now) const;
    // "[####    ] 12/40  3.1 files/s  0:09 left", 40 columns of bar.
    std::string line(t_clock::time_point now) const;

private:
    std::int32_t total_ = 0;
    std::int32_t done_ = 0;
    t_clock::time_point started_{};
    std::deque<t_clock::time_point> recent_;  // finishes within the rate window
};

}  // namespace kelvane
