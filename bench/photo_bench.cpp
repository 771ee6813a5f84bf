// What the picture corrections add to loading a 4000 × 3000 photo: turning
// it upright by its EXIF Orientation (6, a quarter turn) and converting it
// from its embedded Adobe RGB profile to sRGB, against decoding it. Target:
// the two together cost at most 0.3 × the decoding. Times are the best of
// several runs, on one processor and on all that the process may use (the
// corrections split the picture into bands; the decoder works alone).
//
// Usage: photo_bench [runs]
#include "formats/jpeg.h"
#include "imaging/colour_profile.h"
#include "imaging/orient.h"
#include "platform/machine.h"
#include "platform/processor_share.h"
#include "tests/photos/photo_fixture.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace kelvane;

namespace {

constexpr int width = 4000;
constexpr int height = 3000;
constexpr double target = 0.3;

double seconds(const std::function<bool()>& work, int runs)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        if (!work()) {
            std::fprintf(stderr, "a run failed\n");
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Gradients with a fine checker, so that the file is photo-sized.
t_picture photo()
{
    t_picture picture;
    picture.width = width;
    picture.height = height;
    picture.samples.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int checker = ((x / 3 + y / 3) % 2) * 24;
            picture.at(x, y, 0) = static_cast<std::uint8_t>((x * 255 / width + checker) % 256);
            picture.at(x, y, 1) = static_cast<std::uint8_t>((y * 255 / height + checker) % 256);
            picture.at(x, y, 2) = static_cast<std::uint8_t>(((x + y) * 255 / (width + height) + 2 * checker) % 256);
        }
    return picture;
}

bool load(const std::string& path, t_image& image)
{
    platform::File file = platform::File::open_read(path);
    release_image(image);
    if (jpeg_load(image, file) != t_jpeg_status::ok)
        return false;
    record_loaded_image(image);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TempDir dir;
    const t_bytes profile = make_rgb_profile(t_test_space::adobe_rgb);
    t_encode_options options;
    options.quality = 90;
    options.markers = icc_markers(profile, 60000);
    options.markers.push_back({JPEG_APP0 + 1, exif_payload(make_exif({true, 6, width, height, false}))});
    const std::string source = dir.write("photo.jpg", encode_jpeg(photo(), options));

    t_image image;
    const double decode = seconds([&] { return load(source, image); }, runs);
    if (image.extras.orientation != t_orientation::turned_left || image.extras.icc.empty())
        return 1;
    std::printf("%d x %d, best of %d runs; decode %.1f ms\n", width, height, runs, 1000 * decode);
    for (int processors : {1, platform::processor_count()}) {
        platform::set_processor_share(processors);
        // Each run turns the image once more; the cost is the same either way.
        const double orient = seconds([&] { return orient_image(image, t_orientation::turned_left); }, runs);
        const double colour = seconds([&] { return convert_to_srgb(image, profile); }, runs);
        const double ratio = (orient + colour) / decode;
        std::printf("%2d processor%s\n", processors, processors == 1 ? "" : "s");
        std::printf("  orientation (quarter turn) %7.1f ms   %.3f of decoding\n", 1000 * orient, orient / decode);
        std::printf("  Adobe RGB to sRGB          %7.1f ms   %.3f of decoding\n", 1000 * colour, colour / decode);
        std::printf("  both                       %7.1f ms   %.3f of decoding (target %.1f): %s\n",
                    1000 * (orient + colour), ratio, target, ratio <= target ? "met" : "missed");
    }
    release_image(image);
    return 0;
}
