// The chunk CRC-32 over a PNG-sized run of bytes: zlib's crc32 beside
// libdeflate's, which the PNG codec uses for being the faster.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

template <typename Work>
double best_ms(Work work)
{
    double best = 1e18;
    for (int i = 0; i < 20; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main()
{
    // About the image data of a 2000 x 1500 photo at level 6.
    std::vector<std::uint8_t> data(3u << 20);
    std::uint32_t seed = 1;
    for (auto& byte : data) {
        seed = seed * 1664525 + 1013904223;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    std::uint32_t zlib_crc = 0, libdeflate_crc = 0;
    double zlib_ms =
        best_ms([&] { zlib_crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))); });
    double libdeflate_ms = best_ms([&] { libdeflate_crc = libdeflate_crc32(0, data.data(), data.size()); });
    std::printf("crc32 of %zu bytes, best of 20: zlib %.2f ms, libdeflate %.2f ms%s\n", data.size(), zlib_ms,
                libdeflate_ms, zlib_crc == libdeflate_crc ? "" : "  (results differ!)");
    return zlib_crc == libdeflate_crc ? 0 : 1;
}
