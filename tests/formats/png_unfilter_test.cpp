// Row reconstruction against the filter arithmetic written out byte by byte:
// every filter type and filter distance, rows of whole pixels and rows cut
// inside a pixel (a stream that ends early), random bytes.
#include "formats/png_unfilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kelvane {

namespace {

using bytes = std::vector<std::uint8_t>;

std::uint8_t paeth(int a, int b, int c)
{
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

bytes reconstructed(std::uint8_t filter, bytes row, const bytes& prior, std::uint32_t u)
{
    for (std::size_t i = 0; i < row.size(); ++i) {
        int a = i >= u ? row[i - u] : 0;
        int b = prior[i];
        int c = i >= u ? prior[i - u] : 0;
        int predicted = 0;
        switch (filter) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = paeth(a, b, c); break;
        default: break;
        }
        row[i] = static_cast<std::uint8_t>(row[i] + predicted);
    }
    return row;
}

}  // namespace

TEST(PngUnfilter, EveryFilterAndDistanceMatchesTheArithmetic)
{
    std::uint32_t seed = 3;
    auto next = [&] {
        seed = seed * 1664525 + 1013904223;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (std::uint32_t u : {1u, 2u, 3u, 4u, 6u, 8u}) {
        for (std::uint8_t filter : {0, 1, 2, 3, 4, 5, 255}) {
            for (std::size_t length : {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 48, 97, 600}) {
                SCOPED_TRACE(testing::Message()
                             << "distance " << u << ", filter " << int{filter} << ", " << length << " bytes");
                for (int round = 0; round < 3; ++round) {
                    bytes row(length), prior(length);
                    for (std::size_t i = 0; i < length; ++i) {
                        // Round 1 holds the extremes, where sums and
                        // distances overflow a byte.
                        row[i] = round == 1 ? static_cast<std::uint8_t>(next() & 1 ? 255 : 0) : next();
                        prior[i] = round == 1 ? static_cast<std::uint8_t>(next() & 1 ? 255 : 1) : next();
                    }
                    bytes want = reconstructed(filter, row, prior, u);
                    png_unfilter_row(filter, row.data(), prior.data(), length, u);
                    ASSERT_EQ(row, want) << "round " << round;
                }
            }
        }
    }
}

}  // namespace kelvane
