/*
 * Shares one byte budget among threads that each convert a file. A claim registers itself in a
 * thread-local pointer, so charging functions deep inside a reader find it without being passed
 * it. The first charge on a claim may block in the budget until others release, and the claim's
 * destructor gives the same amount back.
 */
#include "records/image_budget.h"

#include "platform/page_alloc.h"

#include <algorithm>

namespace kelvane {

namespace {

// A claim must be destroyed on the thread that made it, and a thread holds one at a time.
thread_local t_budget_claim* current_claim = nullptr;

}  // namespace

void t_image_budget::acquire(std::uint64_t bytes)
{
    std::unique_lock lock(mutex_);
    // A lone holder may exceed the limit, so used_ is compared first: with limit 100 and 150 in
    // use, the unsigned subtraction would wrap and admit everyone.
    freed_.wait(lock, [&] { return holders_ == 0 || (used_ <= limit_ && bytes <= limit_ - used_); });
    used_ += bytes;
    ++holders_;
}

void t_image_budget::release(std::uint64_t bytes)
{
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
        --holders_;
    }
    // Waiters need different amounts, so all of them recheck.
    freed_.notify_all();
}

t_budget_claim::t_budget_claim(t_image_budget& budget) : budget_(budget) { current_claim = this; }

t_budget_claim::~t_budget_claim()
{
    current_claim = nullptr;
    if (charging_done_)
        budget_.release(charged_);
}

void charge_claim(std::uint64_t bytes)
{
    t_budget_claim* claim = current_claim;
    if (!claim || claim->charging_done_)
        return;
    claim->charged_ = bytes;
    claim->charging_done_ = true;
    claim->budget_.acquire(claim->charged_);
}

void charge_image_budget(std::uint64_t block_bytes)
{
    // block_bytes is at most the page allocator's cap, so the product fits.
    charge_claim(block_bytes * image_blocks_per_file);
}

std::uint64_t file_peak_bytes(std::uint64_t reading_bytes, std::uint64_t block_bytes)
{
    // Both are at most the page allocator's cap, 4 GiB: no sum wraps.
    reading_bytes = std::min(reading_bytes, platform::page_alloc_limit);
    block_bytes = std::min(block_bytes, platform::page_alloc_limit);
    return std::max(reading_bytes + block_bytes, block_bytes * image_blocks_per_file);
}

std::uint64_t file_peak_bytes_holding_block(std::uint64_t reading_bytes, std::uint64_t block_bytes)
{
    reading_bytes = std::min(reading_bytes, platform::page_alloc_limit);
    block_bytes = std::min(block_bytes, platform::page_alloc_limit);
    return std::max(reading_bytes, block_bytes * image_blocks_per_file);
}

void charge_image_budget_ahead(std::uint64_t peak_bytes) { charge_claim(peak_bytes); }

std::uint64_t library_memory_cap(std::uint64_t reading_bytes)
{
    constexpr std::uint64_t floor_bytes = std::uint64_t{64} << 20;
    reading_bytes = std::min(reading_bytes, platform::page_alloc_limit);
    // A 10 MiB reading gives 84 MiB; from 2 GiB on, the allocator's cap decides.
    return std::min(2 * reading_bytes + floor_bytes, platform::page_alloc_limit);
}

}  // namespace kelvane
