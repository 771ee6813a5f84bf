#include "platform/processor_share.h"

#include "platform/machine.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace kelvane {

namespace platform {

namespace {

// More bands than threads, so that a thread that finishes early takes
// another instead of waiting for the slowest.
constexpr std::int64_t bands_per_thread = 4;
constexpr std::uint64_t band_bytes = 1u << 20;

std::atomic<int> share{0};  // 0: the machine's
std::atomic<int> busy{0};
thread_local int claims_held = 0;

int current_share()
{
    const int set = share.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    static const int processors = processor_count();
    return processors;
}

// Marks up to `wanted` idle processors busy and returns how many.
int borrow(int wanted)
{
    int current = busy.load(std::memory_order_relaxed);
    for (;;) {
        const int taken = std::min(wanted, current_share() - current);
        if (taken <= 0)
            return 0;
        if (busy.compare_exchange_weak(current, current + taken, std::memory_order_relaxed))
            return taken;
    }
}

}  // namespace

void set_processor_share(int processors) { share.store(std::max(0, processors), std::memory_order_relaxed); }

ProcessorClaim::ProcessorClaim()
{
    busy.fetch_add(1, std::memory_order_relaxed);
    ++claims_held;
}

ProcessorClaim::~ProcessorClaim()
{
    --claims_held;
    busy.fetch_sub(1, std::memory_order_relaxed);
}

ProcessorLoan::ProcessorLoan() : count_(borrow(current_share())) {}

ProcessorLoan::~ProcessorLoan() { busy.fetch_sub(count_, std::memory_order_relaxed); }

std::int64_t smallest_band(std::uint64_t item_bytes)
{
    return static_cast<std::int64_t>(std::max<std::uint64_t>(1, band_bytes / std::max<std::uint64_t>(1, item_bytes)));
}

void run_in_bands(std::int64_t count, std::int64_t min_band,
                  const std::function<void(std::int64_t first, std::int64_t end)>& work)
{
    if (count <= 0)
        return;
    min_band = std::max<std::int64_t>(1, min_band);
    const std::int64_t most_bands = std::max<std::int64_t>(1, count / min_band);
    // A caller outside any file's conversion (a preview) counts as a
    // processor while its bands run.
    std::optional<ProcessorClaim> own;
    if (claims_held == 0)
        own.emplace();
    const int helpers = most_bands > 1 ? borrow(static_cast<int>(std::min<std::int64_t>(most_bands - 1, 255))) : 0;
    if (helpers == 0) {
        work(0, count);
        return;
    }
    const std::int64_t bands = std::min(most_bands, bands_per_thread * (helpers + 1));
    const std::int64_t band = (count + bands - 1) / bands;
    std::atomic<std::int64_t> next{0};
    auto take_bands = [&] {
        for (;;) {
            const std::int64_t first = band * next.fetch_add(1, std::memory_order_relaxed);
            if (first >= count)
                return;
            work(first, std::min(count, first + band));
        }
    };
    {
        std::vector<std::jthread> threads;
        try {
            // A helper's processor is counted among the borrowed ones.
            for (int i = 0; i < helpers; ++i)
                threads.emplace_back([&] {
                    claims_held = 1;
                    take_bands();
                });
        } catch (const std::exception&) {
            // Fewer threads than borrowed: the bands still all run.
        }
        take_bands();
    }
    busy.fetch_sub(helpers, std::memory_order_relaxed);
}

}  // namespace platform

}  // namespace kelvane
