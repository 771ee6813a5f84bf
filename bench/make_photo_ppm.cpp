// Writes a photo-like binary PPM of WIDTH x HEIGHT to standard output:
// smooth shading, a bright object with a sharp edge and grain that SEED
// varies, so a set of pictures is not one file repeated. Piped into cjpeg it
// makes the JPEG inputs of bench/parallel_batch.sh.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SEED\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    auto seed = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    if (width < 1 || height < 1 || width > 20000 || height > 20000) {
        std::fprintf(stderr, "WIDTH and HEIGHT from 1 to 20000\n");
        return 2;
    }
    std::printf("P6\n%d %d\n255\n", width, height);
    std::vector<unsigned char> row(3 * static_cast<std::size_t>(width));
    const double cx = width * 0.65, cy = height * 0.33, radius = std::min(width, height) * 0.17;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525 + 1013904223;
            const int noise = static_cast<int>(seed >> 28) - 8;
            const double shade = 0.5 + 0.25 * std::sin(x * 0.002 + y * 0.001) +
                                 0.2 * std::cos(std::hypot(x - width * 0.45, y - height * 0.4) * 0.005);
            const bool object = std::hypot(x - cx, y - cy) < radius;
            const double r = shade * (object ? 230 : 120) + noise, g = shade * (object ? 90 : 160) + noise,
                         b = shade * (object ? 40 : 200) + noise;
            unsigned char* p = row.data() + 3 * static_cast<std::size_t>(x);
            p[0] = static_cast<unsigned char>(std::clamp(r, 0.0, 255.0));
            p[1] = static_cast<unsigned char>(std::clamp(g, 0.0, 255.0));
            p[2] = static_cast<unsigned char>(std::clamp(b, 0.0, 255.0));
        }
        if (std::fwrite(row.data(), 1, row.size(), stdout) != row.size())
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
