// The processors that the work of a program may keep busy at once. Each
// thread that converts a file holds one of them; a step that splits an
// image into bands borrows the idle ones, so that a lone file uses the
// machine while a run of many files keeps to one thread a file.
#pragma once

#include <cstdint>
#include <functional>

namespace kelvane {

namespace platform {

// 1 lets no step split; 0 or less (and until set): processor_count().
void set_processor_share(int processors);

// One processor of the share, held by a thread while it converts a file.
class ProcessorClaim {
public:
    ProcessorClaim();
    ~ProcessorClaim();
    ProcessorClaim(const ProcessorClaim&) = delete;
    ProcessorClaim& operator=(const ProcessorClaim&) = delete;
};

// The idle processors of the share, borrowed for as long as the loan lasts
// by a thread that converts a file, for a library that decodes on threads
// of its own: none when every processor is busy.
class ProcessorLoan {
public:
    ProcessorLoan();
    ~ProcessorLoan();
    ProcessorLoan(const ProcessorLoan&) = delete;
    ProcessorLoan& operator=(const ProcessorLoan&) = delete;

    int count() const { return count_; }

private:
    int count_;
};

// The fewest items of item_bytes each that make a band worth a thread of
// its own: about a megabyte of them.
std::int64_t smallest_band(std::uint64_t item_bytes);

// Calls work(first, end) over consecutive bands that cover [0, count), each
// at least min_band long but the last, on this thread and on the share's
// idle processors, and returns when every band is done. Work that writes
// only what belongs to its own band gives the same bytes however the range
// is split. work must not throw.
void run_in_bands(std::int64_t count, std::int64_t min_band,
                  const std::function<void(std::int64_t first, std::int64_t end)>& work);

}  // namespace platform

}  // namespace kelvane
