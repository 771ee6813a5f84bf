// Truncating division by a divisor fixed for a whole line, as a multiply
// (Granlund and Montgomery's round-up method): with l = ⌈log2 d⌉ and
// m = ⌊2^32 (2^l − d) / d⌋ + 1, t = (m × n) >> 32 gives
// ⌊n / d⌋ = (t + ((n − t) >> min(l, 1))) >> max(l − 1, 0) for every 32-bit n.
// Plain loops of it vectorise. Sums of 255 × d stay below 2^32 while d is
// below 2^24 (small()); longer lines divide in 64 bits. For 16-bit lanes
// there is reciprocal_16() = ⌊2^16 / d⌋.
#pragma once

#include <cstdint>

namespace kelvane {

class t_divider {
public:
    static constexpr std::uint64_t small_limit = std::uint64_t{1} << 24;

    explicit t_divider(std::uint64_t divisor) : divisor_(divisor)
    {
        if (!small())
            return;
        unsigned l = 0;
        while ((std::uint64_t{1} << l) < divisor)
            ++l;
        magic_ =
            static_cast<std::uint32_t>(((std::uint64_t{1} << 32) * ((std::uint64_t{1} << l) - divisor)) / divisor + 1);
        shift_1_ = l < 1 ? l : 1;
        shift_2_ = l > 1 ? l - 1 : 0;
        if (divisor >= 2 && divisor < (1u << 16))
            reciprocal_16_ = static_cast<std::uint16_t>((1u << 16) / divisor);
    }

    std::uint64_t divisor() const { return divisor_; }

    bool small() const { return divisor_ >= 1 && divisor_ < small_limit; }

    // ⌊2^16 / d⌋ for d from 2 to 2^16 − 1, else 0.
    std::uint16_t reciprocal_16() const { return reciprocal_16_; }

    // Only when small().
    std::uint32_t divide(std::uint32_t numerator) const
    {
        const auto t = static_cast<std::uint32_t>((static_cast<std::uint64_t>(magic_) * numerator) >> 32);
        return (t + ((numerator - t) >> shift_1_)) >> shift_2_;
    }

    std::uint64_t divide(std::uint64_t numerator) const { return numerator / divisor_; }

    // out[i] = sums[i] / d for a run of sums; a loop the compiler vectorises.
    void divide_all(const std::uint32_t* sums, std::uint8_t* out, std::uint64_t count) const
    {
        const std::uint64_t magic = magic_;
        const unsigned shift_1 = shift_1_;
        const unsigned shift_2 = shift_2_;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t n = sums[i];
            const auto t = static_cast<std::uint32_t>((magic * n) >> 32);
            out[i] = static_cast<std::uint8_t>((t + ((n - t) >> shift_1)) >> shift_2);
        }
    }

    void divide_all(const std::uint64_t* sums, std::uint8_t* out, std::uint64_t count) const
    {
        for (std::uint64_t i = 0; i < count; ++i)
            out[i] = static_cast<std::uint8_t>(sums[i] / divisor_);
    }

private:
    std::uint64_t divisor_;
    std::uint32_t magic_ = 0;
    unsigned shift_1_ = 0;
    unsigned shift_2_ = 0;
    std::uint16_t reciprocal_16_ = 0;
};

}  // namespace kelvane
