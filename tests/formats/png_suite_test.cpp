// Every PngSuite file against the suite's own pixel data: alpha discarded,
// 16-bit samples cut to their high byte, no gamma and no transparency.
#include "tests/formats/png_test_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>

namespace kelvane {

namespace {

// The macro has to be a string literal, since it is joined to the folder name by literal
// concatenation. Below it, `png` holds the files and `json` the expected pixels under the same
// stem.
const std::string suite = KELVANE_TESTDATA_DIR "/pngsuite";

// Collects runs of digits and treats everything else as a separator, which is enough for arrays of
// non-negative integers. A sign or a decimal point would be lost: 1.5 would give 1 and 5.
std::vector<long> read_json_numbers(const std::string& path)
{
    bytes text = read_file_bytes(path);
    std::vector<long> numbers;
    // -1 means that no number is under way, which keeps a real 0 apart from no digits at all.
    long current = -1;
    for (std::uint8_t c : text) {
        if (std::isdigit(c)) {
            current = (current < 0 ? 0 : current * 10) + (c - '0');
        } else if (current >= 0) {
            // A number is stored at the first character after it, so the text must not end in a
            // digit; the closing bracket of an array sees to that.
            numbers.push_back(current);
            current = -1;
        }
    }
    return numbers;
}

struct suite_header {
    int bit_depth = 0, color_type = 0;
    bytes palette;  // PLTE data
};

// Reads the header from the raw bytes, so that the expectations don't rest on the reader under
// test. It checks no CRC and is called only for files that have loaded.
suite_header parse_header(const bytes& file)
{
    suite_header h;
    // The depth follows the signature (8), the length and type of IHDR (8) and the width and
    // height (8), hence offset 24.
    h.bit_depth = file.at(24);
    h.color_type = file.at(25);
    for (std::size_t at = 8; at + 8 <= file.size();) {
        std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                             std::size_t{file[at + 2]} << 8 | file[at + 3];
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "PLTE")
            h.palette.assign(file.begin() + at + 8, file.begin() + at + 8 + length);
        // Length, type and CRC take 12 bytes besides the data.
        at += 12 + length;
    }
    return h;
}

int expected_depth(const suite_header& h)
{
    if (h.color_type == 2 || h.color_type == 6)
        return 24;
    // Gray with alpha exists only at 8 and 16 bits, so it ends up here at either depth.
    if (h.color_type == 4 || h.bit_depth >= 8)
        return 8;
    // Depths 2 and 4 both become 4.
    return h.bit_depth == 1 ? 1 : 4;
}

void expect_palette(const loaded_png& png, const suite_header& h)
{
    int entries = png.image.bit_count == 24 ? 0 : 1 << png.image.bit_count;
    for (int i = 0; i < entries; ++i) {
        std::array<std::uint8_t, 3> want{0, 0, 0};
        if (h.color_type == 3) {
            // The limit comes from the file's depth, not the image's: a 2-bit file gives a
            // 16-entry palette, of which PLTE can fill four.
            std::size_t limit = std::size_t{1} << h.bit_depth;
            if (static_cast<std::size_t>(i) < std::min(limit, h.palette.size() / 3))
                want = {h.palette[3 * i], h.palette[3 * i + 1], h.palette[3 * i + 2]};
        } else {
            // 2-bit gray uses entries 0 to 3 as 0, 85, 170, 255, and the other twelve stay black.
            // At 4 bits the step is 255 / 15 = 17.
            int top = h.bit_depth == 2 ? 3 : entries - 1;
            if (i <= top) {
                auto level = static_cast<std::uint8_t>(i * 255 / top);
                want = {level, level, level};
            }
        }
        ASSERT_EQ(png.palette_rgb(i), want) << "palette entry " << i;
        EXPECT_EQ(png.image.palette[4 * i + 3], 0);
    }
}

void expect_pixels(const loaded_png& png, const suite_header& h, const std::vector<long>& rgba)
{
    // Four values to a pixel; a count that differs would make the indexing below run past the end.
    ASSERT_EQ(rgba.size(), 4u * png.image.width * png.image.height);
    // The expected values of 16-bit files are 16 bits wide, so 0xABCD is compared as 0xAB.
    int shift = h.bit_depth == 16 ? 8 : 0;
    for (int y = 0; y < png.image.height; ++y) {
        for (int x = 0; x < png.image.width; ++x) {
            std::size_t at = 4 * (std::size_t(y) * png.image.width + x);
            std::array<std::uint8_t, 3> want{static_cast<std::uint8_t>(rgba[at] >> shift),
                                             static_cast<std::uint8_t>(rgba[at + 1] >> shift),
                                             static_cast<std::uint8_t>(rgba[at + 2] >> shift)};
            // A failed ASSERT leaves this helper but not the test, so a bad file reports one pixel
            // and the next file still runs.
            ASSERT_EQ(png.rgb(x, y), want) << "pixel " << x << "," << y;
        }
    }
}

// Why each x file is refused.
const std::map<std::string, t_png_read_status> refused = {
    {"xc1n0g08", t_png_read_status::bad_color_type}, {"xc9n2c08", t_png_read_status::bad_color_type},
    {"xcrn0g04", t_png_read_status::bad_signature},  {"xcsn0g01", t_png_read_status::bad_image_data_chunk},
    {"xd0n2c08", t_png_read_status::bad_bit_depth},  {"xd3n2c08", t_png_read_status::bad_bit_depth},
    {"xd9n2c08", t_png_read_status::bad_bit_depth},  {"xdtn0g01", t_png_read_status::incomplete},
    {"xhdn0g08", t_png_read_status::bad_crc},        {"xlfn0g04", t_png_read_status::bad_signature},
    {"xs1n0g01", t_png_read_status::bad_signature},  {"xs2n0g01", t_png_read_status::bad_signature},
    {"xs4n0g01", t_png_read_status::bad_signature},  {"xs7n0g01", t_png_read_status::bad_signature},
};

}  // namespace

TEST(PngSuite, EveryFileDecodesToItsBitmapOrIsRefused)
{
    ASSERT_TRUE(std::filesystem::is_directory(suite + "/png")) << "PngSuite not found at " << suite;
    int decoded = 0, refused_count = 0;
    for (const std::string& name : folder_entries(suite + "/png")) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".png")
            continue;
        std::string stem = name.substr(0, name.size() - 4);
        SCOPED_TRACE(stem);
        bytes file = read_file_bytes(suite + "/png/" + name);
        loaded_png png;
        load_png_file(suite + "/png/" + name, png);
        if (stem[0] == 'x') {
            EXPECT_FALSE(png.ok);
            // Has to come before at(), which throws for a stem that isn't in the table.
            ASSERT_TRUE(refused.count(stem));
            EXPECT_EQ(png.status, refused.at(stem));
            ++refused_count;
            continue;
        }
        ASSERT_TRUE(png.ok) << "status " << static_cast<int>(png.status);
        suite_header h = parse_header(file);
        EXPECT_EQ(png.image.bit_count, expected_depth(h));
        expect_palette(png, h);
        expect_pixels(png, h, read_json_numbers(suite + "/json/" + stem + ".json"));
        ++decoded;
    }
    // Without the totals, a folder with files missing would pass: 161 decoded and 14 refused make
    // 175.
    EXPECT_EQ(decoded + refused_count, 175);
    EXPECT_EQ(refused_count, 14);
}

}  // namespace kelvane
