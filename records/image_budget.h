// Files converted at once share a budget of bytes for their images. A thread
// that converts a file holds a claim. The reader charges it, once the file's
// headers are read and before it or its library allocates the picture, with
// what the file will hold at its peak: what the reading holds (a library's
// coefficients or planes, a plug-in's bitmap) beside the image block, or the
// block, the block a step builds from it and the writer's buffers, whichever
// is more. A reader that cannot tell ahead leaves it to the file's first
// image block, charged three times over before it is allocated. A charge
// waits while the files in flight already use the budget. A file alone is
// always admitted, so a run never stalls on one large picture; its library
// is held to a cap made from the file's own estimate, the same at any
// number of files at once. The claim is given back when the file is done.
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
    friend void charge_claim(std::uint64_t bytes);
    t_image_budget& budget_;
    std::uint64_t charged_ = 0;
    bool charging_done_ = false;
};

// Called by the image block allocator before it allocates.
void charge_image_budget(std::uint64_t block_bytes);

// What a file will hold at its peak: the reading's bytes beside the image
// block of block_bytes, or the blocks of the steps after it.
std::uint64_t file_peak_bytes(std::uint64_t reading_bytes, std::uint64_t block_bytes);
// The same when the reading's bytes already hold the image block (a
// plug-in's bitmap kept as the image): the reading, or the blocks of the
// steps after it.
std::uint64_t file_peak_bytes_holding_block(std::uint64_t reading_bytes, std::uint64_t block_bytes);
// Called by a reader before it decodes: charges the calling thread's claim
// with the file's peak (see file_peak_bytes); later blocks charge nothing.
void charge_image_budget_ahead(std::uint64_t peak_bytes);
// The most a library may allocate while it reads a file whose reading was
// estimated at reading_bytes: room for what a header cannot tell (tables,
// a codec's working rows), the same whatever runs beside the file.
std::uint64_t library_memory_cap(std::uint64_t reading_bytes);

}  // namespace kelvane
