// Embedded profiles against LittleCMS' own tificc, given the same decoded
// pixels and the same profile in a TIFF: within one level on every sample.
// Profiles that say sRGB, damaged ones and ToSRGB 0 leave today's bytes.
#include "records/settings.h"
#include "imaging/colour_profile.h"
#include "tests/photos/photo_fixture.h"
#include "tests/support/processor_share_for.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <lcms2.h>

namespace kelvane {

namespace {

constexpr int width = 48;
constexpr int height = 32;

// Flat 8 × 8 patches, saturated and mixed, so that JPEG changes little.
t_picture patches(int components)
{
    t_picture picture;
    picture.width = width;
    picture.height = height;
    picture.components = components;
    picture.samples.resize(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int patch = (y / 8) * (width / 8) + x / 8;
            for (int c = 0; c < components; ++c)
                picture.at(x, y, c) = static_cast<std::uint8_t>((patch * (37 + 61 * c) + 11 * c) % 256);
        }
    // A saturated red patch, the photo's red in the issue.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (components == 3) {
                picture.at(x, y, 0) = 253;
                picture.at(x, y, 1) = picture.at(x, y, 2) = 0;
            }
    return picture;
}

// Our BMP output as top-down RGB.
t_bytes converted_rgb(TestSession& t, TempDir& dir, const std::string& input)
{
    t.settings.output_format = t_output_format::bmp;
    EXPECT_FALSE(convert_one(t, input, dir.file("out.bmp")).failed());
    int w = 0, h = 0;
    t_bytes rgb = read_rgb(dir.file("out.bmp"), w, h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    return rgb;
}

// tificc's result for the samples and profile.
t_bytes reference_rgb(TempDir& dir, int samples, const t_bytes& pixels, const t_bytes& profile)
{
    write_tiff(dir.file("ref_in.tif"), width, height, samples, pixels, profile);
    if (!run_tool("tificc -t0 -w8 '" + dir.file("ref_in.tif") + "' '" + dir.file("ref_out.tif") + "'"))
        return {};
    int w = 0, h = 0;
    return read_rgb(dir.file("ref_out.tif"), w, h);
}

void expect_within_one(const t_bytes& got, const t_bytes& want)
{
    ASSERT_EQ(got.size(), want.size());
    ASSERT_FALSE(got.empty());
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(int{got[i]} - int{want[i]}));
    EXPECT_LE(worst, 1);
}

t_bytes jpeg_with(const t_picture& picture, const std::vector<t_marker>& markers, J_COLOR_SPACE file_space)
{
    t_encode_options options;
    options.quality = 95;
    options.markers = markers;
    if (picture.components == 4) {
        options.input_space = JCS_CMYK;
        options.file_space = file_space;
        options.sampling = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    }
    return encode_jpeg(picture, options);
}

TEST(ColourProfiles, RgbProfilesMatchTificc)
{
    struct t_case {
        const char* name;
        t_bytes profile;
    };
    const t_case cases[] = {{"Adobe RGB", make_rgb_profile(t_test_space::adobe_rgb)},
                            {"Display P3", make_rgb_profile(t_test_space::display_p3)},
                            {"Adobe RGB as a table", make_table_rgb_profile()},
                            // Described as sRGB, but not sRGB: converted all the same.
                            {"linear light named sRGB", make_rgb_profile(t_test_space::srgb_linear, "Linear sRGB")},
                            {"Adobe RGB named sRGB", make_rgb_profile(t_test_space::adobe_rgb, "sRGB IEC61966-2.1")}};
    for (const auto& [name, profile] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        // In chunks, as a profile too big for one marker is stored.
        const t_bytes file = jpeg_with(patches(3), icc_markers(profile, 200), JCS_YCbCr);
        const std::string input = dir.write("in.jpg", file);
        const t_decoded_jpeg decoded = decode_jpeg(file);
        ASSERT_TRUE(decoded.ok);
        TestSession t;
        const t_bytes ours = converted_rgb(t, dir, input);
        expect_within_one(ours, reference_rgb(dir, 3, decoded.samples, profile));
        // The saturated red really moved: it lies outside sRGB, or is lighter
        // in sRGB's curve than in linear light.
        EXPECT_NE(ours[0], decoded.samples[0]);

        // The same pixels as a PNG with iCCP.
        const std::string raw = dir.write("in.rgb", decoded.samples);
        ASSERT_TRUE(run_tool("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                             " -depth 8 'rgb:" + raw + "' -profile '" + dir.write("p.icc", profile) + "' '" +
                             dir.file("in.png") + "'"));
        TestSession png_run;
        expect_within_one(converted_rgb(png_run, dir, dir.file("in.png")), ours);
    }
}

// The library gives CMYK for both; Adobe's marker means inverted samples,
// so the TIFF for tificc holds 255 − sample.
TEST(ColourProfiles, CmykAndYcckMatchTificc)
{
    const t_bytes profile = cmyk_profile();
    ASSERT_FALSE(profile.empty());
    for (J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(space == JCS_CMYK ? "CMYK" : "YCCK");
        TempDir dir;
        const t_bytes file = jpeg_with(patches(4), icc_markers(profile, 60000), space);
        const t_decoded_jpeg decoded = decode_jpeg(file);
        ASSERT_TRUE(decoded.ok);
        ASSERT_TRUE(decoded.saw_adobe);
        t_bytes inks = decoded.samples;
        for (std::uint8_t& ink : inks)
            ink = static_cast<std::uint8_t>(255 - ink);
        TestSession t;
        expect_within_one(converted_rgb(t, dir, dir.write("in.jpg", file)), reference_rgb(dir, 4, inks, profile));
    }
}

// Without Adobe's marker the samples are the inks themselves: tificc is
// given them as they are stored.
TEST(ColourProfiles, CmykWithoutAdobesMarkerMatchesTificcUninverted)
{
    const t_bytes profile = cmyk_profile();
    ASSERT_FALSE(profile.empty());
    TempDir dir;
    t_encode_options options;
    options.quality = 95;
    options.markers = icc_markers(profile, 60000);
    options.input_space = JCS_CMYK;
    options.file_space = JCS_CMYK;
    options.sampling = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    options.write_adobe = false;
    const t_bytes file = encode_jpeg(patches(4), options);
    const t_decoded_jpeg decoded = decode_jpeg(file);
    ASSERT_TRUE(decoded.ok);
    ASSERT_FALSE(decoded.saw_adobe);
    TestSession t;
    const t_bytes ours = converted_rgb(t, dir, dir.write("in.jpg", file));
    expect_within_one(ours, reference_rgb(dir, 4, decoded.samples, profile));
}

// What must not change the bytes: no profile, an sRGB profile (LittleCMS'
// own, or sRGB's colorants and curves under another name), a damaged or
// incomplete profile, and ToSRGB 0.
TEST(ColourProfiles, SrgbDamagedOrSwitchedOffGiveTodaysBytes)
{
    TempDir dir;
    const t_picture picture = patches(3);
    const std::string bare = dir.write("bare.jpg", jpeg_with(picture, {}, JCS_YCbCr));
    t_bytes builtin_srgb;
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(srgb, nullptr, &size);
        builtin_srgb.resize(size);
        cmsSaveProfileToMem(srgb, builtin_srgb.data(), &size);
        cmsCloseProfile(srgb);
    }
    t_bytes damaged = make_rgb_profile(t_test_space::adobe_rgb);
    damaged.resize(damaged.size() / 2);
    std::vector<t_marker> incomplete = icc_markers(make_rgb_profile(t_test_space::adobe_rgb), 200);
    incomplete.pop_back();
    struct t_case {
        const char* what;
        std::vector<t_marker> markers;
        bool to_srgb;
    };
    const t_case cases[] = {
        {"built-in sRGB", icc_markers(builtin_srgb, 60000), true},
        {"sRGB colorants under another name", icc_markers(make_rgb_profile(t_test_space::srgb), 60000), true},
        {"damaged profile", icc_markers(damaged, 60000), true},
        {"a chunk missing", incomplete, true},
        {"ToSRGB 0", icc_markers(make_rgb_profile(t_test_space::adobe_rgb), 60000), false},
    };
    for (t_output_format format : {t_output_format::bmp, t_output_format::png, t_output_format::jpeg}) {
        TestSession plain;
        plain.settings.output_format = format;
        ASSERT_FALSE(convert_one(plain, bare, dir.file("plain")).failed());
        for (const t_case& c : cases) {
            // With ToSRGB 0 PNG and JPEG output carry the profile
            // (metadata_test.cpp); their pixels are BMP's.
            if (!c.to_srgb && format != t_output_format::bmp)
                continue;
            SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(static_cast<int>(format)));
            const std::string input = dir.write("in.jpg", jpeg_with(picture, c.markers, JCS_YCbCr));
            TestSession t;
            t.settings.output_format = format;
            t.settings.to_srgb = c.to_srgb;
            ASSERT_FALSE(convert_one(t, input, dir.file("out")).failed());
            EXPECT_EQ(read_file_bytes(dir.file("out")), read_file_bytes(dir.file("plain")));
        }
    }
}

// The matrix-and-curves path rounds to the nearest level. Against tificc's
// 16-bit result, worked out without precalculation: a sample whose exact
// value lies clearly nearer one level than the next (more than 0.2 from the
// middle) has that level; the rest, where the 15-bit linear light of the
// path and LittleCMS' own steps decide, lie within 0.75; and the errors
// average out, without the half-level bias of truncation.
TEST(ColourProfiles, MatrixPathRoundsToTheNearestLevelAsTificcGives)
{
    // Every level of each primary and of gray, then colours at random.
    constexpr int columns = 256;
    constexpr int rows = 12;
    t_bytes rgb(static_cast<std::size_t>(columns) * rows * 3);
    std::mt19937 random(20261231);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * columns + x) * 3 + c] =
                    y < 4 ? static_cast<std::uint8_t>(y == 3 || y == c ? x : 0) : static_cast<std::uint8_t>(random());
    for (t_test_space space : {t_test_space::adobe_rgb, t_test_space::display_p3}) {
        SCOPED_TRACE(space == t_test_space::adobe_rgb ? "Adobe RGB" : "Display P3");
        const t_bytes profile = make_rgb_profile(space);
        // Ours, as blue, green, red rows, back in tificc's order.
        const auto way = t_srgb_rows::make(profile);
        ASSERT_TRUE(way);
        t_bytes ours = rgb;
        for (std::size_t i = 0; i < ours.size(); i += 3)
            std::swap(ours[i], ours[i + 2]);
        for (int y = 0; y < rows; ++y)
            way->convert(ours.data() + static_cast<std::size_t>(y) * columns * 3, columns);
        for (std::size_t i = 0; i < ours.size(); i += 3)
            std::swap(ours[i], ours[i + 2]);

        TempDir dir;
        write_tiff(dir.file("in.tif"), columns, rows, 3, rgb, profile);
        ASSERT_TRUE(run_tool("tificc -t0 -c0 -w16 '" + dir.file("in.tif") + "' '" + dir.file("out.tif") + "'"));
        ASSERT_TRUE(
            run_tool("convert '" + dir.file("out.tif") + "' -endian LSB -depth 16 'rgb:" + dir.file("out.rgb") + "'"));
        const t_bytes wide = read_file_bytes(dir.file("out.rgb"));
        ASSERT_EQ(wide.size(), 2 * rgb.size());
        double sum = 0;
        int not_nearest = 0, too_far = 0;
        std::size_t first = rgb.size();
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            const double exact = (wide[2 * i] | wide[2 * i + 1] << 8) / 257.0;
            const bool clear = std::fabs(exact - std::floor(exact) - 0.5) > 0.2;
            const bool wrong = (clear && ours[i] != std::lround(exact)) || std::fabs(ours[i] - exact) >= 0.75;
            not_nearest += clear && ours[i] != std::lround(exact);
            too_far += std::fabs(ours[i] - exact) >= 0.75;
            if (wrong && first == rgb.size())
                first = i;
            sum += ours[i] - exact;
        }
        EXPECT_EQ(not_nearest, 0);
        EXPECT_EQ(too_far, 0);
        if (first < rgb.size())
            ADD_FAILURE() << "first: sample " << first << " is " << int{ours[first]} << ", exactly "
                          << (wide[2 * first] | wide[2 * first + 1] << 8) / 257.0;
        EXPECT_LT(std::fabs(sum / static_cast<double>(rgb.size())), 0.05);
    }
}

// Rows converted in bands on several threads: the bytes of one thread.
TEST(ColourProfiles, BandsSideBySideGiveTheBytesOfOneProcessor)
{
    auto converted = [](const t_bytes& profile, int processors) {
        ProcessorShareFor share(processors);
        auto block = allocate_image(997, 1201, 24);
        EXPECT_TRUE(block);
        t_image image;
        replace_image(image, std::move(*block));
        std::mt19937 samples(20261222);
        const std::uint64_t bytes = row_stride(image.width, 24) * static_cast<std::uint64_t>(image.height);
        for (std::uint64_t i = 0; i < bytes; ++i)
            image.pixels[i] = static_cast<std::uint8_t>(samples());
        EXPECT_TRUE(convert_to_srgb(image, profile));
        return t_bytes(image.header, image.pixels + bytes);
    };
    // The matrix path and LittleCMS' own.
    for (const t_bytes& profile : {make_rgb_profile(t_test_space::adobe_rgb), make_table_rgb_profile()})
        EXPECT_EQ(converted(profile, 6), converted(profile, 1));
}

}  // namespace

}  // namespace kelvane
