/*
 * Tests JPEG loading against libjpeg's own decoding of the same bytes. Most tests encode a
 * synthetic picture, decode it through the fixture as a reference, load the file with the
 * program's loader and compare pixel by pixel, allowing for the bitmap's reversed row and channel
 * order. The refusal tests instead cut files or patch bytes at offsets found by marker_offset, and
 * check through expect_refused that the image record is untouched. The scan limit is checked
 * against the library's command-line tools as well.
 */
#include "formats/jpeg.h"
#include "tests/formats/jpeg_fixture.h"
#include "platform/page_alloc.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

namespace kelvane {

namespace {

// Little-endian, so the loop starts at the highest byte: 28 00 00 00 gives 40.
std::uint32_t header_u32(const t_image& image, int at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | image.header[at + i];
    return value;
}

// Offset of the first marker with the code, or the file size.
std::size_t marker_offset(const t_bytes& file, int code)
{
    // Compares byte pairs without following segment lengths. A result equal to file.size() means
    // that the code was not found.
    for (std::size_t at = 0; at + 1 < file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] == code)
            return at;
    return file.size();
}

// Leaves a block of the given size, every byte 0xEE, kept for the next
// request: the loader must write over all of it that it uses.
void keep_dirty_block(std::uint64_t bytes)
{
    // The block is released when the function returns, and the caller's PageReuse keeps it for the
    // next request; without one alive there, the setup has no effect.
    platform::PageBlock dirty = platform::PageBlock::allocate(bytes);
    ASSERT_TRUE(dirty);
    std::memset(dirty.data(), 0xEE, bytes);
}

struct t_load_case {
    const char* name;
    int width;
    int height;
    int components;  // of the picture
    J_COLOR_SPACE file_space;
    std::vector<std::pair<int, int>> sampling;
    bool progressive;
    bool arithmetic;
};

void PrintTo(const t_load_case& c, std::ostream* out) { *out << c.name; }

// Carries no state of its own; the type exists to bind the test to its table of cases.
class JpegLoadKinds : public ::testing::TestWithParam<t_load_case> {};

// The block is the library's own decoding: rows bottom-up, blue first, a gray
// palette for one component, fill bytes zero, the header fill_bitmap_header
// writes; so too when the block is one a run kept, holding another picture.
TEST_P(JpegLoadKinds, LoadsTheLibrarysPixelsIntoTheBitmapLayout)
{
    // Has to be alive before keep_dirty_block runs and until the load is done, or the dirty block
    // would not be there to take.
    platform::PageReuse reuse;
    const t_load_case& c = GetParam();
    t_encode_options options;
    options.input_space = c.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    options.file_space = c.file_space;
    options.sampling = c.sampling;
    options.progressive = c.progressive;
    options.arithmetic = c.arithmetic;
    const t_bytes file = encode_jpeg(photo_picture(c.width, c.height, c.components), options);
    ASSERT_FALSE(file.empty());
    const t_decoded_jpeg reference = decode_jpeg(file);
    ASSERT_TRUE(reference.ok);

    // One component gives 8 bits with a palette, three give 24 bits without.
    const int bits = 8 * reference.components;
    // Exactly the size the loader will need: header, palette if any, and padded rows. The check
    // for 0 kept bytes after the load then proves that the pixels were written over the 0xEE
    // bytes.
    keep_dirty_block(*image_block_size(bitmap_header_size + palette_bytes(bits), c.width, c.height, bits));
    ASSERT_GT(platform::page_kept_bytes(), 0u);

    TempDir dir;
    t_image owned;
    t_image& image = owned;
    ASSERT_EQ(load_jpeg_bytes(dir, file, image), t_jpeg_status::ok);
    EXPECT_EQ(platform::page_kept_bytes(), 0u);  // the loader took the dirty block
    record_loaded_image(image);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.bit_count, bits);
    EXPECT_EQ(header_u32(image, 0), 40u);
    EXPECT_EQ(image.header[12], 1);  // planes
    // In a BITMAPINFOHEADER these bytes hold compression, image size, resolution and color counts.
    // Stale 0xEE bytes would show up here.
    for (int at = 16; at < 40; ++at)
        EXPECT_EQ(image.header[at], 0) << "header byte " << at;
    if (bits == 8) {
        ASSERT_EQ(image.palette, image.header + 40);
        // The palette takes 256 entries of 4 bytes, 1024 in all, between header and pixels.
        ASSERT_EQ(image.pixels, image.header + 40 + 1024);
        for (int i = 0; i < 256; ++i) {
            const std::uint8_t entry[4] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                           static_cast<std::uint8_t>(i), 0};
            ASSERT_EQ(std::memcmp(image.palette + 4 * i, entry, 4), 0) << "entry " << i;
        }
    } else {
        EXPECT_EQ(image.palette, nullptr);
        EXPECT_EQ(image.pixels, image.header + 40);
    }
    const std::uint64_t stride = row_stride(c.width, bits);
    const int components = bits / 8;
    for (int y = 0; y < c.height; ++y) {
        // Channel k of the image is component components - 1 - k of the reference: blue (0) is
        // compared with component 2 and red (2) with component 0. For gray both indices are 0.
        for (int x = 0; x < c.width; ++x)
            for (int k = 0; k < components; ++k)
                ASSERT_EQ(
                    image_sample(image, x, y, k),
                    reference.samples[(static_cast<std::size_t>(y) * c.width + x) * components + (components - 1 - k)])
                    << "x " << x << " y " << y << " channel " << k;
        const std::uint8_t* row = image_pixel(image, 0, y);
        // A 24-bit row of one pixel has 3 bytes of samples and 1 of fill; a gray row of 5 has 3 of
        // fill. The loader has to clear them itself, since the reused block holds 0xEE there.
        for (std::uint64_t fill = static_cast<std::uint64_t>(c.width) * components; fill < stride; ++fill)
            ASSERT_EQ(row[fill], 0) << "fill byte of row " << y;
    }
}

// Each pair is a component's horizontal and vertical sampling factor. {2, 2} before two {1, 1}
// halves the chroma in both directions; equal factors keep it at full resolution.
const std::vector<std::pair<int, int>> s420 = {{2, 2}, {1, 1}, {1, 1}};
const std::vector<std::pair<int, int>> s444 = {{1, 1}, {1, 1}, {1, 1}};
const std::vector<std::pair<int, int>> s_gray = {{1, 1}};

// Sizes such as 37 × 19 end inside an MCU: at 4:2:0 the file codes 48 × 32 pixels, and the loader
// has to drop 11 columns and 13 rows. 16 × 16 covers the case that fits exactly.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JpegLoadKinds,
    ::testing::Values(t_load_case{"gray_5x3_rows_of_8", 5, 3, 1, JCS_GRAYSCALE, s_gray, false, false},
                      t_load_case{"gray_progressive", 33, 17, 1, JCS_GRAYSCALE, s_gray, true, false},
                      t_load_case{"ycbcr_1x1_rows_of_4", 1, 1, 3, JCS_YCbCr, s420, false, false},
                      t_load_case{"ycbcr_420", 37, 19, 3, JCS_YCbCr, s420, false, false},
                      t_load_case{"ycbcr_420_progressive", 37, 19, 3, JCS_YCbCr, s420, true, false},
                      t_load_case{"ycbcr_444", 16, 16, 3, JCS_YCbCr, s444, false, false},
                      t_load_case{"rgb", 7, 5, 3, JCS_RGB, s444, false, false},
                      t_load_case{"rgb_progressive", 20, 9, 3, JCS_RGB, s444, true, false},
                      // Beyond the version 6b library: arithmetic coding.
                      t_load_case{"arithmetic", 37, 19, 3, JCS_YCbCr, s420, false, true},
                      t_load_case{"arithmetic_progressive", 37, 19, 3, JCS_YCbCr, s420, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Shared by the tests whose files must not load.
class JpegLoadRefusals : public ::testing::Test {
protected:
    // A failed load leaves the record as it was.
    void expect_refused(const t_bytes& file, std::optional<t_jpeg_status> status = std::nullopt)
    {
        // The address of a local byte and the width 77 serve as marks. A loader that filled the
        // record before it was sure of success would replace them.
        std::uint8_t sentinel = 0;
        t_image image;
        image.header = &sentinel;
        image.width = 77;
        const t_jpeg_status got = load_jpeg_bytes(dir, file, image);
        EXPECT_NE(got, t_jpeg_status::ok);
        // Without a given status any failure will do, for files where the exact reason is not part
        // of the contract.
        if (status) {
            EXPECT_EQ(got, *status);
        }
        EXPECT_EQ(image.header, &sentinel);
        EXPECT_EQ(image.palette, nullptr);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 77);
    }

    TempDir dir;
};

// Without a profile, the library's CMYK samples (inverted, as its Adobe
// marker says) by the formula: blue = Y' × K' / 255, truncated.
TEST(JpegLoad, FourComponentFilesLoadAsRgbByTheInvertedFormula)
{
    TempDir dir;
    // The library decodes YCCK to CMYK by default, so both spaces give four samples per pixel and
    // share one formula.
    for (J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
        t_encode_options options;
        options.input_space = JCS_CMYK;
        options.file_space = space;
        // The default list has three pairs; the fourth keeps the black component at full
        // resolution too.
        options.sampling = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
        const t_bytes file = encode_jpeg(photo_picture(16, 8, 4), options);
        const t_decoded_jpeg inks = decode_jpeg(file);
        ASSERT_TRUE(inks.ok);
        ASSERT_TRUE(inks.saw_adobe);
        ASSERT_EQ(inks.components, 4);
        SCOPED_TRACE(space == JCS_CMYK ? "CMYK" : "YCCK");
        t_image image;
        ASSERT_EQ(load_jpeg_bytes(dir, file, image), t_jpeg_status::ok);
        record_loaded_image(image);
        ASSERT_EQ(image.bit_count, 24);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::uint8_t* ink = &inks.samples[(static_cast<std::size_t>(y) * 16 + x) * 4];
                // Channel 0, blue, uses ink[2], yellow; ink[3] is black. Samples of 200 and 128
                // give 25600 / 255 = 100, the fraction dropped.
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(image_sample(image, x, y, c), ink[2 - c] * ink[3] / 255) << x << "," << y;
            }
    }
}

// Only Adobe's marker says the samples are stored inverted: a CMYK file
// without it holds the inks themselves, so blue = (255 − Y)(255 − K) / 255.
TEST(JpegLoad, FourComponentFilesAreInvertedOnlyUnderAdobesMarker)
{
    TempDir dir;
    for (bool adobe : {true, false}) {
        SCOPED_TRACE(adobe ? "with Adobe's marker" : "without Adobe's marker");
        t_encode_options options;
        options.input_space = JCS_CMYK;
        options.file_space = JCS_CMYK;
        options.sampling = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
        options.write_adobe = adobe;
        const t_bytes file = encode_jpeg(photo_picture(16, 8, 4), options);
        const t_decoded_jpeg stored = decode_jpeg(file);
        ASSERT_TRUE(stored.ok);
        ASSERT_EQ(stored.saw_adobe, adobe);
        // Without the marker the library takes four components for CMYK, so both files reach the
        // loader in the same color space and differ only in their polarity.
        ASSERT_EQ(stored.color_space, JCS_CMYK);
        t_image image;
        ASSERT_EQ(load_jpeg_bytes(dir, file, image), t_jpeg_status::ok);
        record_loaded_image(image);
        ASSERT_EQ(image.bit_count, 24);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::uint8_t* sample = &stored.samples[(static_cast<std::size_t>(y) * 16 + x) * 4];
                // Turns a sample into the amount of light left. With the marker it is that
                // already; without it, ink 55 becomes 200 and black 127 becomes 128, which again
                // gives 100.
                auto white = [&](int ink) { return adobe ? sample[ink] : 255 - sample[ink]; };
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(image_sample(image, x, y, c), white(2 - c) * white(3) / 255) << x << "," << y;
            }
    }
}

TEST_F(JpegLoadRefusals, EmptyFilesAndFilesCutBeforeTheFirstScanFail)
{
    const t_bytes file = encode_jpeg(photo_picture(40, 30), {});
    // 0xDA starts the scan header, so every length up to this offset ends before any scan.
    const std::size_t scan = marker_offset(file, 0xDA);
    ASSERT_LT(scan, file.size());
    expect_refused({}, t_jpeg_status::damaged_header);
    for (std::size_t length : {std::size_t{2}, std::size_t{20}, scan / 2, scan}) {
        SCOPED_TRACE(length);
        expect_refused(t_bytes(file.begin(), file.begin() + static_cast<long>(length)), t_jpeg_status::damaged_header);
    }
    // Six bytes hold the marker, the length, the component count and one component number, so the
    // cut falls inside the scan header. Only failure is required here, not a particular status.
    for (std::size_t length : {scan + 6}) {
        SCOPED_TRACE(length);
        expect_refused(t_bytes(file.begin(), file.begin() + static_cast<long>(length)));
    }
}

// What the installed library cannot decode: the lossless process and 12-bit
// samples (SOF3, and SOF1 with precision 12).
TEST_F(JpegLoadRefusals, ProcessesTheLibraryLacksFailCleanly)
{
    const t_bytes file = encode_jpeg(photo_picture(16, 16), {});
    // 0xC0 is the baseline frame header. The byte after 0xFF selects the process, and the sample
    // precision follows the two length bytes, at offset 4.
    const std::size_t frame = marker_offset(file, 0xC0);
    ASSERT_LT(frame, file.size());
    t_bytes lossless = file;
    lossless[frame + 1] = 0xC3;
    expect_refused(lossless);
    t_bytes twelve_bit = file;
    twelve_bit[frame + 1] = 0xC1;
    twelve_bit[frame + 4] = 12;
    expect_refused(twelve_bit);
}

// 65500 × 65500 cannot have a block under the allocator's cap; the load ends
// at the header instead of decoding a scan into a coefficient buffer.
TEST_F(JpegLoadRefusals, DimensionsBeyondTheBlockCapFailAtTheHeader)
{
    t_encode_options options;
    // A progressive file needs a coefficient buffer for the whole image, which makes a late
    // refusal costly. It also makes the frame marker 0xC2.
    options.progressive = true;
    const t_bytes file = encode_jpeg(photo_picture(16, 16), options);
    const std::size_t frame = marker_offset(file, 0xC2);
    ASSERT_LT(frame, file.size());
    t_bytes huge = file;
    // Height is at offsets 5 and 6, width at 7 and 8, high byte first: 0xFFDC is 255 × 256 + 220 =
    // 65500. That is the largest dimension the library itself accepts, so its own check does not
    // catch the file.
    huge[frame + 5] = huge[frame + 7] = 0xFF;
    huge[frame + 6] = huge[frame + 8] = 0xDC;
    expect_refused(huge);
}

// libjpeg-turbo's own tools refuse such files with -maxscans; they must
// agree with the limit, in loading and in the lossless rotation alike.
TEST_F(JpegLoadRefusals, FilesOfMoreScansThanTheLimitFailLikeTheLibrarysToolsSay)
{
    t_encode_options at_limit;
    at_limit.scans = jpeg_scan_limit;
    t_encode_options beyond = at_limit;
    beyond.scans = jpeg_scan_limit + 1;
    const t_bytes allowed = encode_jpeg(photo_picture(48, 32), at_limit);
    // A small file of thousands of scans: the last one again and again, as
    // an attacker writes it.
    const std::size_t last_scan = [&] {
        // Keeps the last match. Compressed data cannot imitate the marker, because a 0xFF in it is
        // followed by a stuffed zero.
        std::size_t at = allowed.size();
        for (std::size_t i = 0; i + 1 < allowed.size(); ++i)
            if (allowed[i] == 0xFF && allowed[i + 1] == 0xDA)
                at = i;
        return at;
    }();
    ASSERT_LT(last_scan, allowed.size());
    // The two bytes dropped are the end marker, which goes back on after the copies; left in
    // place, it would stop the decoder before them.
    t_bytes endless(allowed.begin(), allowed.end() - 2);
    const t_bytes scan(allowed.begin() + static_cast<long>(last_scan), allowed.end() - 2);
    // With the 100 scans already there this makes 3100, the count the third case expects.
    for (int copy = 0; copy < 3000; ++copy)
        endless.insert(endless.end(), scan.begin(), scan.end());
    endless.push_back(0xFF);
    endless.push_back(0xD9);

    struct Case {
        long scans;
        t_bytes file;
        bool refused;
    };
    const Case cases[] = {
        {100, allowed, false},
        {101, encode_jpeg(photo_picture(48, 32), beyond), true},
        {3100, endless, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scans);
        const auto codes = marker_codes(c.file);
        // Checks the test's own files first: a wrong count would make the comparison with the
        // limit meaningless.
        ASSERT_EQ(std::count(codes.begin(), codes.end(), 0xDA), c.scans);
        const std::string path = dir.write("scans.jpg", c.file);
        for (const char* tool :
             {"djpeg -maxscans 100 -outfile /dev/null ", "jpegtran -maxscans 100 -outfile /dev/null "}) {
            const int raw = std::system((std::string(tool) + "'" + path + "' 2>/dev/null").c_str());
            // The shell exits with 127 when it cannot find a command. Without this check a missing
            // tool would pass for a refusal.
            ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) != 127) << tool << "is missing (scripts/install-deps.sh)";
            EXPECT_EQ(WEXITSTATUS(raw) != 0, c.refused) << tool;
        }
        t_image owned;
        const t_jpeg_status loaded = load_jpeg_bytes(dir, c.file, owned);
        t_bytes turned;
        const t_jpeg_transform_status transformed = transform_jpeg_bytes(dir, jpeg_settings(), c.file, turned);
        // Loading and transformation have to name the scan limit as the reason, not just fail, and
        // the refused load must leave no pixels.
        if (c.refused) {
            EXPECT_EQ(loaded, t_jpeg_status::too_many_scans);
            EXPECT_EQ(transformed, t_jpeg_transform_status::too_many_scans);
            EXPECT_EQ(owned.pixels, nullptr);
        } else {
            EXPECT_EQ(loaded, t_jpeg_status::ok);
            EXPECT_EQ(transformed, t_jpeg_transform_status::ok);
        }
    }
    EXPECT_EQ(failure_text(failure_of(t_jpeg_status::too_many_scans)), "more than 100 scans");
}

TEST(JpegLoad, FileCutInsideTheScanDataLoadsWithTheLibrarysFiller)
{
    const t_picture picture = photo_picture(64, 64);
    t_encode_options options;
    options.sampling = s444;
    const t_bytes file = encode_jpeg(picture, options);
    const t_decoded_jpeg whole = decode_jpeg(file);
    const std::size_t scan = marker_offset(file, 0xDA);
    // Keeps the headers and half of what follows the scan marker: with the scan at 600 in a file
    // of 3600 bytes, the cut comes at 2100.
    const t_bytes cut(file.begin(), file.begin() + static_cast<long>(scan + (file.size() - scan) / 2));

    TempDir dir;
    t_image owned;
    ASSERT_EQ(load_jpeg_bytes(dir, cut, owned), t_jpeg_status::ok);
    record_loaded_image(owned);
    EXPECT_EQ(owned.width, 64);
    EXPECT_EQ(owned.height, 64);
    // The top row was decoded before the cut; the bottom one is filler.
    for (int x = 0; x < 64; ++x)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(image_sample(owned, x, 0, c), whole.samples[static_cast<std::size_t>(x) * 3 + 2 - c]);
    // One differing pixel is enough, since filler may happen to match the picture in places.
    // Channel 1 is green, which has the same index in both channel orders.
    bool bottom_differs = false;
    for (int x = 0; x < 64; ++x)
        bottom_differs |= image_sample(owned, x, 63, 1) != whole.samples[(63 * 64 + x) * 3 + 1];
    EXPECT_TRUE(bottom_differs);
}

}  // namespace

}  // namespace kelvane
