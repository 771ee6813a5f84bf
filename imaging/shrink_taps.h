// The source pixels behind each output pixel of one shrunk line, old length
// L to new length N (N < L), with g = gcd(L, N), d = L / g, e = N / g.
// Output k = (first_weight × p[first] + middle_weight × Σ the middle_count
// pixels after it + last_weight × the pixel after those) / divisor,
// truncated. Each line starts afresh (restart).
#pragma once

#include "imaging/divider.h"

#include <cstdint>
#include <numeric>

namespace kelvane {

struct t_shrink_tap {
    std::uint64_t first = 0;
    std::uint64_t first_weight = 0;
    std::uint64_t middle_count = 0;
    std::uint64_t middle_weight = 0;
    std::uint64_t last_weight = 0;  // 0: no last pixel
    const t_divider* divider = nullptr;
};

// Exact area average: every source pixel is e sub-samples, output k is the
// sum of sub-samples k·d to k·d + d − 1 divided by d. Walked pixel by pixel,
// so a line costs O(L + N) whatever d and e are.
class t_exact_taps {
public:
    t_exact_taps(std::uint64_t old_length, std::uint64_t new_length)
        : d_(old_length / std::gcd(old_length, new_length)), e_(new_length / std::gcd(old_length, new_length)),
          whole_(d_ / e_), rest_(d_ % e_), divider_(d_)
    {
        restart();
    }
    t_exact_taps(const t_exact_taps&) = delete;
    t_exact_taps& operator=(const t_exact_taps&) = delete;

    // Bounds over the line: every output divides by d, takes at most
    // d / e + 2 pixels, each weighing at most e.
    std::uint64_t largest_divisor() const { return d_; }
    std::uint64_t most_taps() const { return whole_ + 2; }
    std::uint64_t largest_weight() const { return e_; }

    void restart()
    {
        pixel_ = 0;
        left_ = e_;
    }

    // The output takes the left_ sub-samples still unused in the current
    // pixel, then whole pixels of e, then the leftover d − left − e × whole
    // from the next pixel.
    t_shrink_tap next()
    {
        t_shrink_tap tap;
        tap.first = pixel_;
        tap.first_weight = left_;
        tap.middle_weight = e_;
        tap.divider = &divider_;
        if (rest_ >= left_) {
            tap.middle_count = whole_;
            tap.last_weight = rest_ - left_;
        } else {
            tap.middle_count = whole_ - 1;
            tap.last_weight = rest_ + e_ - left_;
        }
        pixel_ += 1 + tap.middle_count;
        left_ = tap.last_weight != 0 ? e_ - tap.last_weight : e_;
        return tap;
    }

private:
    std::uint64_t d_;
    std::uint64_t e_;
    std::uint64_t whole_;  // d / e, at least 1
    std::uint64_t rest_;  // d mod e
    t_divider divider_;
    std::uint64_t pixel_ = 0;
    std::uint64_t left_ = 0;  // sub-samples of pixel_ not yet used, 1..e
};

// Quick whole-pixel average: with r starting at 0 each output takes
// n = ⌊(d + r) / e⌋ pixels, r := (d + r) mod e, and is
// (2 × first + the other n − 1) / (n + 1): the first pixel counts twice.
class t_quick_taps {
public:
    t_quick_taps(std::uint64_t old_length, std::uint64_t new_length)
        : e_(new_length / std::gcd(old_length, new_length)), whole_(old_length / std::gcd(old_length, new_length) / e_),
          rest_(old_length / std::gcd(old_length, new_length) % e_), short_divider_(whole_ + 1),
          long_divider_(whole_ + 2)
    {
        restart();
    }
    t_quick_taps(const t_quick_taps&) = delete;
    t_quick_taps& operator=(const t_quick_taps&) = delete;

    // Bounds over the line: n is at most d / e + 1 pixels, the first
    // weighing 2, the divisor n + 1.
    std::uint64_t largest_divisor() const { return whole_ + 2; }
    std::uint64_t most_taps() const { return whole_ + 1; }
    std::uint64_t largest_weight() const { return 2; }

    void restart()
    {
        pixel_ = 0;
        remainder_ = 0;
    }

    // d + r = whole × e + rest + r with rest + r < 2e, so n is whole or
    // whole + 1.
    t_shrink_tap next()
    {
        std::uint64_t taken = whole_;
        remainder_ += rest_;
        if (remainder_ >= e_) {
            remainder_ -= e_;
            ++taken;
        }
        t_shrink_tap tap;
        tap.first = pixel_;
        tap.first_weight = 2;
        tap.middle_count = taken - 1;
        tap.middle_weight = 1;
        tap.divider = taken == whole_ ? &short_divider_ : &long_divider_;
        pixel_ += taken;
        return tap;
    }

private:
    std::uint64_t e_;
    std::uint64_t whole_;  // d / e, at least 1
    std::uint64_t rest_;  // d mod e
    t_divider short_divider_;
    t_divider long_divider_;
    std::uint64_t pixel_ = 0;
    std::uint64_t remainder_ = 0;
};

}  // namespace kelvane
