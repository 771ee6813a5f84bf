/*
 * Holds back threads that convert files until their images fit a shared byte budget, charging each
 * claim once, at its first image block, and giving the charge back when the claim ends.
 */
#include "records/image_budget.h"

namespace kelvane {

namespace {

thread_local t_budget_claim* current_claim = nullptr;

}  // namespace

void t_image_budget::acquire(std::uint64_t bytes)
{
    std::unique_lock lock(mutex_);
    // A lone file may take used_ above limit_, so that is tested first: with limit 100 and used
    // 150 the subtraction would wrap to a huge number.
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
    // Waiters want different amounts, so all are woken to test their own.
    freed_.notify_all();
}

t_budget_claim::t_budget_claim(t_image_budget& budget) : budget_(budget) { current_claim = this; }

t_budget_claim::~t_budget_claim()
{
    current_claim = nullptr;
    if (charging_done_)
        budget_.release(charged_);
}

void charge_image_budget(std::uint64_t block_bytes)
{
    t_budget_claim* claim = current_claim;
    if (!claim || claim->charging_done_)
        return;
    // block_bytes is at most the page allocator's cap, so the product fits.
    claim->charged_ = block_bytes * image_blocks_per_file;
    claim->charging_done_ = true;
    claim->budget_.acquire(claim->charged_);
}

}  // namespace kelvane
