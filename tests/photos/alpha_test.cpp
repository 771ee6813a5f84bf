// Every PngSuite file with an alpha channel or tRNS composited onto white
// and onto a colour, pixel by pixel against the formula on the suite's own
// RGBA data (16-bit samples by their high bytes):
//
//   (sample × alpha + background × (255 − alpha)) / 255, truncated.
//
// Files without transparency load as they do with AlphaBG 0.
#include "tests/photos/photo_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

namespace kelvane {

namespace {

const std::string suite = KELVANE_TESTDATA_DIR "/pngsuite";

// Reads each run of digits as one number and ignores all other structure: "[12, 0]" gives 12 and
// 0. This suits only whole, non-negative numbers, and the last one must be followed by another
// character, as a closing bracket does.
std::vector<long> json_numbers(const std::string& path)
{
    std::vector<long> numbers;
    // -1 means that no digits are pending, which keeps a real 0 apart from no number.
    long current = -1;
    for (std::uint8_t c : read_file_bytes(path)) {
        if (std::isdigit(c)) {
            current = (current < 0 ? 0 : current * 10) + (c - '0');
        } else if (current >= 0) {
            numbers.push_back(current);
            current = -1;
        }
    }
    return numbers;
}

bool has_chunk(const t_bytes& file, const char* type)
{
    // Compares raw bytes over the whole file without walking the chunks; type must have at least
    // four characters.
    return std::search(file.begin(), file.end(), type, type + 4) != file.end();
}

TEST(AlphaBackground, PngSuiteTransparencyCompositedByTheFormula)
{
    ASSERT_TRUE(std::filesystem::is_directory(suite + "/png")) << "PngSuite not found at " << suite;
    // Counted so that the test cannot pass by finding no files or by taking transparent ones for
    // opaque.
    int composited = 0;
    // The second colour has three different channels, 48, 128 and 192, so a swap of channels would
    // show.
    for (std::uint32_t background : {0xFFFFFFu, 0x3080C0u}) {
        const t_rgb bg = {static_cast<int>(background >> 16), static_cast<int>(background >> 8 & 0xFF),
                          static_cast<int>(background & 0xFF)};
        for (const std::string& name : folder_entries(suite + "/png")) {
            // PngSuite's names starting with x are its deliberately corrupt files, which are not
            // meant to load.
            if (name[0] == 'x' || !name.ends_with(".png"))
                continue;
            const std::string stem = name.substr(0, name.size() - 4);
            SCOPED_TRACE(stem + " on " + std::to_string(background));
            const std::string path = suite + "/png/" + name;
            const t_bytes file = read_file_bytes(path);
            // The signature (8), the IHDR length and type (8) and the width and height (8) come
            // first, so bit depth is byte 24 and colour type byte 25.
            const int bit_depth = file.at(24);
            const int colour_type = file.at(25);
            TestSession on;
            on.settings.exif_turn = 0;
            on.settings.alpha_background = 1;
            on.settings.alpha_colour = background;
            ASSERT_FALSE(load_one(on, path).failed());
            // Colour types 4 and 6 have an alpha channel; the others can be transparent only
            // through tRNS.
            if (colour_type != 4 && colour_type != 6 && !has_chunk(file, "tRNS")) {
                TestSession off;
                off.settings.exif_turn = 0;
                ASSERT_FALSE(load_one(off, path).failed());
                ASSERT_EQ(on.image.bit_count, off.image.bit_count);
                const std::uint64_t bytes =
                    row_stride(on.image.width, on.image.bit_count) * static_cast<std::uint64_t>(on.image.height);
                EXPECT_TRUE(std::equal(on.image.pixels, on.image.pixels + bytes, off.image.pixels));
                continue;
            }
            ++composited;
            const std::vector<long> rgba = json_numbers(suite + "/json/" + stem + ".json");
            // Four numbers for each pixel; this also keeps the indexing below within rgba.
            ASSERT_EQ(rgba.size(), 4u * static_cast<std::size_t>(on.image.width) * on.image.height);
            const int shift = bit_depth == 16 ? 8 : 0;
            for (int y = 0; y < on.image.height; ++y)
                for (int x = 0; x < on.image.width; ++x) {
                    const long* p = &rgba[4 * (static_cast<std::size_t>(y) * on.image.width + x)];
                    const long alpha = p[3] >> shift;
                    t_rgb want;
                    // Sample 200 with alpha 128 on background 48 gives (25600 + 6096) / 255 =
                    // 124.3, so 124.
                    for (int c = 0; c < 3; ++c)
                        want[c] = static_cast<int>(((p[c] >> shift) * alpha + bg[c] * (255 - alpha)) / 255);
                    ASSERT_EQ(pixel_rgb(on.image, x, y), want) << x << "," << y;
                }
        }
    }
    // 11 files with tRNS, 17 with alpha channels; each on two backgrounds.
    EXPECT_EQ(composited, 2 * 28);
}

}  // namespace

}  // namespace kelvane
