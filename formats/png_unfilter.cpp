#include "formats/png_unfilter.h"

#include "formats/png_layout.h"

#include <algorithm>

namespace kelvane {

namespace {

// One instance per filter distance, so each pixel's bytes stay in registers
// and the inner loops unroll.
template <std::uint32_t u>
void unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::uint64_t n)
{
    std::uint64_t lead = std::min<std::uint64_t>(u, n);
    switch (filter) {
    case 1:
        for (std::uint64_t i = u; i < n; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + row[i - u]);
        break;
    case 2:
        for (std::uint64_t i = 0; i < n; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
        break;
    case 3:
        for (std::uint64_t i = 0; i < lead; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + (prior[i] >> 1));
        for (std::uint64_t i = u; i < n; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - u] + prior[i]) >> 1));
        break;
    case 4:
        // With a = c = 0 the predictor is b.
        for (std::uint64_t i = 0; i < lead; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
        for (std::uint64_t i = u; i < n; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + png_paeth(row[i - u], prior[i], prior[i - u]));
        break;
    default:
        break;
    }
}

}  // namespace

void png_unfilter_row(std::uint8_t filter, std::uint8_t* data, const std::uint8_t* prior, std::uint64_t length,
                      std::uint32_t distance)
{
    switch (distance) {
    case 1: unfilter<1>(filter, data, prior, length); break;
    case 2: unfilter<2>(filter, data, prior, length); break;
    case 3: unfilter<3>(filter, data, prior, length); break;
    case 4: unfilter<4>(filter, data, prior, length); break;
    case 6: unfilter<6>(filter, data, prior, length); break;
    case 8: unfilter<8>(filter, data, prior, length); break;
    default: break;
    }
}

}  // namespace kelvane
