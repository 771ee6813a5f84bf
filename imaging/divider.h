// Truncating division by a divisor fixed for a whole line, done as a
// multiply: for numerators below 2^32, floor(n / d) = (n × (⌊(2^64 − 1) / d⌋ + 1)) >> 64.
// Larger numerators (sums over lines of 2^24 pixels or more) divide plainly.
#pragma once

#include <cstdint>

class t_divider {
public:
    explicit t_divider(std::uint64_t divisor)
        : divisor_(divisor), magic_(divisor >= 2 && divisor < (1u << 24) ? ~std::uint64_t{0} / divisor + 1 : 0)
    {
    }

    // numerator ≤ 255 × divisor when the divisor is below 2^24, so the fast
    // path only ever sees numerators below 2^32.
    std::uint64_t divide(std::uint64_t numerator) const
    {
        if (magic_ != 0)
            return static_cast<std::uint64_t>((static_cast<wide>(magic_) * numerator) >> 64);
        return numerator / divisor_;
    }

private:
    __extension__ using wide = unsigned __int128;
    std::uint64_t divisor_;
    std::uint64_t magic_;
};
