// Files converted at once share a budget of bytes for their images. A thread
// that converts a file holds a claim; the file's first image block charges
// the claim, before it is allocated, with what its steps may hold at once
// (the block, the block a step builds from it, the writer's buffers), and
// waits while the files in flight already use the budget. A file alone is
// always admitted, so a run never stalls on one large picture. The claim is
// given back when the file is done.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kelvane {

// A file's charge: this many times its first image block.
inline constexpr std::uint64_t image_blocks_per_file = 3;

class t_image_budget {
public:
    explicit t_image_budget(std::uint64_t limit_bytes) : limit_(limit_bytes) {}
    t_image_budget(const t_image_budget&) = delete;
    t_image_budget& operator=(const t_image_budget&) = delete;

    std::uint64_t limit() const { return limit_; }
    // Waits until the bytes fit beside the charges held, or none is held.
    void acquire(std::uint64_t bytes);
    void release(std::uint64_t bytes);

private:
    const std::uint64_t limit_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t used_ = 0;
    int holders_ = 0;
};

// The claim of the calling thread while it converts one file; image blocks
// allocated on a thread without a claim (the preview, a drop) charge nothing.
class t_budget_claim {
public:
    explicit t_budget_claim(t_image_budget& budget);
    ~t_budget_claim();
    t_budget_claim(const t_budget_claim&) = delete;
    t_budget_claim& operator=(const t_budget_claim&) = delete;

    std::uint64_t charged() const { return charged_; }

private:
    friend void charge_image_budget(std::uint64_t block_bytes);
    t_image_budget& budget_;
    std::uint64_t charged_ = 0;
    bool charging_done_ = false;
};

// Called by the image block allocator before it allocates.
void charge_image_budget(std::uint64_t block_bytes);

}  // namespace kelvane
