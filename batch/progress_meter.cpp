/*
 * Turns file completion times into a one-line text progress bar with a pace and an estimate of the
 * time left. A run begins with start, each finished file is then reported through file_done, and
 * line reads the counts and asks rate for the pace. Callers pass in the current time, so nothing
 * here reads a clock.
 */
#include "batch/progress_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvane {

namespace {

// Long enough to even out files finishing together on several workers,
// short enough to follow a change of pace (large files after small ones).
constexpr std::chrono::seconds rate_window{5};
constexpr int bar_width = 40;

std::string clock_text(double seconds)
{
    // Rounded up, so a fraction of a second left shows as 0:01; 3725 seconds gives 1:02:05.
    const long long whole = std::llround(std::ceil(seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace

void t_progress_meter::start(std::int32_t total, t_clock::time_point now, std::int32_t done)
{
    total_ = total;
    done_ = done;
    started_ = now;
    recent_.clear();
}

void t_progress_meter::file_done(t_clock::time_point now)
{
    ++done_;
    recent_.push_back(now);
    // Dropping from the front relies on times arriving in order, and keeps the list to one
    // window's worth.
    while (!recent_.empty() && now - recent_.front() > rate_window)
        recent_.pop_front();
}

double t_progress_meter::rate(t_clock::time_point now) const
{
    if (done_ == 0)
        return 0;
    const auto since_start = now - started_;
    // Early in a run the divisor is the elapsed time: 6 files in 2 seconds is 3 files/s, not 1.2.
    const auto span = std::min<t_clock::duration>(since_start, rate_window);
    // Filtered again here because entries age while no file finishes, and only file_done drops
    // them.
    const auto counted =
        std::count_if(recent_.begin(), recent_.end(), [&](t_clock::time_point at) { return now - at <= rate_window; });
    // Files slower than the window: the average since the start.
    if (counted < 2) {
        const double seconds = std::chrono::duration<double>(since_start).count();
        return seconds > 0 ? done_ / seconds : 0;
    }
    const double seconds = std::chrono::duration<double>(span).count();
    return seconds > 0 ? static_cast<double>(counted) / seconds : 0;
}

std::string t_progress_meter::line(t_clock::time_point now) const
{
    // Clamping keeps the padding count below from going negative; the wider type keeps the product
    // from overflowing. 3 of 8 fills 15 cells.
    const int filled =
        total_ > 0 ? static_cast<int>(static_cast<long long>(std::clamp(done_, 0, total_)) * bar_width / total_) : 0;
    std::string text = "[";
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(bar_width - filled), ' ');
    text += "] ";
    text += std::to_string(done_);
    text += '/';
    text += std::to_string(total_);
    const double per_second = rate(now);
    // With no pace yet, the estimate is left out, which also avoids dividing by zero.
    if (per_second > 0) {
        char rate_text[32];
        std::snprintf(rate_text, sizeof rate_text, "  %.1f files/s", per_second);
        text += rate_text;
        text += "  ";
        text += clock_text(static_cast<double>(std::max(total_ - done_, 0)) / per_second);
        text += " left";
    }
    return text;
}

}  // namespace kelvane
