// Every input format's colour, through the whole conversion: a picture in
// Display P3 or Adobe RGB (profiles made with LittleCMS, carried as ICC
// profiles and, where the format has them, as coded colour descriptions)
// comes out within one level of LittleCMS' own tificc on the pixels that the
// format's own decoder makes of the file. Pictures of 16-bit samples are
// compared with tificc on the 16-bit samples.
#include "formats/spi.h"
#include "records/settings.h"
#include "tests/photos/photo_fixture.h"
#include "tests/support/jp2_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstdlib>

// x265, inside libheif's encoder, keeps a block to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace kelvane {

namespace {

constexpr int width = 48;
constexpr int height = 32;

enum class t_format { jpeg, png, tiff, webp, heic, avif, jxl, psd, jp2 };
// How the colour travels: as an ICC profile or as the format's coded
// description (nclx for HEIF and AVIF, the colour encoding of JPEG XL).
enum class t_carried { icc, coded };

struct t_case {
    const char* name;
    t_format format;
    int bits;
    t_test_space space;
    t_carried carried = t_carried::icc;
};

// Flat 8 × 8 patches, saturated and mixed, so that lossy codecs change
// little; at 16 bits each patch also climbs along its rows in steps finer
// than an 8-bit level, and the first row of patches is dark, where cutting
// to 8 bits first loses most.
std::vector<std::uint16_t> patch_samples(int bits)
{
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int patch = (y / 8) * (width / 8) + x / 8;
            for (int c = 0; c < 3; ++c) {
                int level = (patch * (37 + 61 * c) + 11 * c) % 256;
                if (patch < 6)
                    level = (patch * 3 + c * 2) % 16;
                if (patch == 6)
                    level = c == 0 ? 253 : 0;  // a saturated red
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3 + static_cast<std::size_t>(c);
                samples[at] = static_cast<std::uint16_t>(bits == 8 ? level : level * 257 + (x % 8) * 29);
            }
        }
    return samples;
}

t_bytes bytes_of(const std::vector<std::uint16_t>& samples, int bits, bool big_endian)
{
    t_bytes bytes;
    for (std::uint16_t sample : samples) {
        if (bits == 8) {
            bytes.push_back(static_cast<std::uint8_t>(sample));
        } else if (big_endian) {
            bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
            bytes.push_back(static_cast<std::uint8_t>(sample));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(sample));
            bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
        }
    }
    return bytes;
}

std::string q(const std::string& path) { return "'" + path + "'"; }

// A PNG of the samples made by ImageMagick, which embeds the profile as
// it is (an image without a profile is given it, not converted).
std::string write_png(TempDir& dir, const std::string& name, const std::vector<std::uint16_t>& samples, int bits,
                      const t_bytes& profile)
{
    const std::string raw = dir.write(name + ".rgb", bytes_of(samples, bits, true));
    const std::string out = dir.file(name);
    std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " -depth " +
                          std::to_string(bits) + " -endian MSB " + q("rgb:" + raw);
    if (!profile.empty())
        command += " -profile " + q(dir.write(name + ".icc", profile));
    EXPECT_TRUE(run_tool(command + " " + q(out)));
    return out;
}

struct t_made {
    std::string input;  // the file to convert
    std::vector<std::uint16_t> decoded;  // what the format's own decoder makes of it
};

std::vector<std::uint16_t> samples_of(const t_bytes& rgb) { return {rgb.begin(), rgb.end()}; }

// The file's pixels by its format's own decoder, through a PNG that
// ImageMagick only unpacks.
std::vector<std::uint16_t> decoded_by(TempDir& dir, const std::string& command, const std::string& png)
{
    EXPECT_TRUE(run_tool(command));
    int w = 0, h = 0;
    const t_bytes rgb = read_rgb(png, w, h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    (void)dir;
    return samples_of(rgb);
}

// The same at 16 bits: ImageMagick unpacks the decoder's PNG to 16-bit
// samples.
std::vector<std::uint16_t> decoded_16_by(TempDir& dir, const std::string& command, const std::string& png)
{
    const std::string raw = dir.file("decoded16.rgb");
    EXPECT_TRUE(run_tool(command + " && convert " + q(png) + " -depth 16 -endian LSB " + q("rgb:" + raw)));
    const t_bytes bytes = read_file_bytes(raw);
    std::vector<std::uint16_t> deep(bytes.size() / 2);
    for (std::size_t i = 0; i < deep.size(); ++i)
        deep[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    EXPECT_EQ(deep.size(), std::size_t{3} * width * height);
    return deep;
}

// heif-enc writes no nclx of its own choosing: libheif itself does, AVIF in
// 4:2:2.
void write_heif_coded(const std::string& path, const std::vector<std::uint16_t>& samples, bool avif,
                      std::uint16_t primaries, std::uint16_t transfer)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(
        heif_context_get_encoder_for_format(context, avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder)
            .code,
        heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 90);
    if (avif)
        heif_encoder_set_parameter_string(encoder, "chroma", "422");
    heif_image* image = nullptr;
    heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 3; ++i)
            plane[static_cast<std::ptrdiff_t>(y) * stride + i] = static_cast<std::uint8_t>(
                samples[static_cast<std::size_t>(y) * width * 3 + static_cast<std::size_t>(i)]);
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = static_cast<heif_color_primaries>(primaries);
    nclx->transfer_characteristics = static_cast<heif_transfer_characteristics>(transfer);
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(image, nclx);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->output_nclx_profile = nclx;
    // libheif leaves the nclx box out of HEIC files by default.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    EXPECT_EQ(heif_context_encode_image(context, image, encoder, options, nullptr).code, heif_error_Ok);
    EXPECT_EQ(heif_context_write_to_file(context, path.c_str()).code, heif_error_Ok);
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

t_made make_input(TempDir& dir, const t_case& c, const t_bytes& profile)
{
    const std::vector<std::uint16_t> samples = patch_samples(c.bits);
    const t_bytes icc = c.carried == t_carried::icc ? profile : t_bytes{};
    const std::string decoded_png = dir.file("decoded.png");
    switch (c.format) {
    case t_format::jpeg: {
        t_picture picture;
        picture.width = width;
        picture.height = height;
        picture.components = 3;
        picture.samples = bytes_of(samples, 8, true);
        t_encode_options options;
        options.quality = 95;
        options.markers = icc_markers(icc, 60000);
        const t_bytes file = encode_jpeg(picture, options);
        return {dir.write("in.jpg", file), samples_of(decode_jpeg(file).samples)};
    }
    case t_format::png: return {write_png(dir, "in.png", samples, c.bits, icc), samples};
    case t_format::tiff:
        write_tiff(dir.file("in.tif"), width, height, 3, bytes_of(samples, c.bits, false), icc, c.bits);
        return {dir.file("in.tif"), samples};
    case t_format::webp: {
        const std::string png = write_png(dir, "source.png", samples, 8, icc);
        const std::string file = dir.file("in.webp");
        EXPECT_TRUE(run_tool("cwebp -quiet -lossless -exact -metadata icc " + q(png) + " -o " + q(file)));
        return {file, decoded_by(dir, "dwebp -quiet " + q(file) + " -o " + q(decoded_png), decoded_png)};
    }
    case t_format::heic:
    case t_format::avif: {
        const bool avif = c.format == t_format::avif;
        const std::string file = dir.file(avif ? "in.avif" : "in.heic");
        if (c.carried == t_carried::coded) {
            // Display P3 is primaries 12 with sRGB's curve (13); linear light 8.
            write_heif_coded(file, samples, avif, c.space == t_test_space::display_p3 ? 12 : 1,
                             c.space == t_test_space::display_p3 ? 13 : 8);
        } else {
            // HEIC without loss, in RGB; AVIF lossy, as phones and cameras write it.
            const std::string png = write_png(dir, "source.png", samples, 8, icc);
            EXPECT_TRUE(run_tool((avif ? "heif-enc -A -p chroma=422 -q 90 " : "heif-enc -L --matrix_coefficients=0 ") +
                                 q(png) + " -o " + q(file)));
        }
        return {file, decoded_by(dir, "heif-convert " + q(file) + " " + q(decoded_png), decoded_png)};
    }
    case t_format::psd: {
        // ImageMagick keeps the PNG's profile among the document's
        // resources; a picture of few colours it would write indexed.
        const std::string png = write_png(dir, "source.png", samples, c.bits, icc);
        const std::string file = dir.file("in.psd");
        EXPECT_TRUE(
            run_tool("convert " + q(png) + " -type TrueColor -depth " + std::to_string(c.bits) + " PSD:" + q(file)));
        const std::string decode = "convert " + q(file + "[0]") + " " + q(decoded_png);
        return {file, c.bits == 8 ? decoded_by(dir, decode, decoded_png) : decoded_16_by(dir, decode, decoded_png)};
    }
    case t_format::jxl: {
        const std::string file = dir.file("in.jxl");
        if (c.carried == t_carried::icc) {
            const std::string png = write_png(dir, "source.png", samples, c.bits, icc);
            EXPECT_TRUE(run_tool("cjxl " + q(png) + " " + q(file) + " -d 0 --quiet"));
        } else {
            const std::string png = write_png(dir, "source.png", samples, c.bits, {});
            const std::string ppm = dir.file("source.ppm");
            EXPECT_TRUE(run_tool("convert " + q(png) + " " + q(ppm)));
            EXPECT_TRUE(
                run_tool("cjxl " + q(ppm) + " " + q(file) + " -d 0 --quiet -x color_space=" +
                         (c.space == t_test_space::display_p3 ? "RGB_D65_DCI_Rel_SRG" : "RGB_D65_SRG_Rel_Lin")));
        }
        const std::string decode = "djxl " + q(file) + " " + q(decoded_png) + " --quiet";
        return {file, c.bits == 8 ? decoded_by(dir, decode, decoded_png) : decoded_16_by(dir, decode, decoded_png)};
    }
    case t_format::jp2: {
        // opj_compress's lossless code stream of the samples, in a JP2 whose
        // colour box holds the profile.
        const std::string head = "P6\n48 32\n" + std::string(c.bits == 8 ? "255" : "65535") + "\n";
        t_bytes ppm(head.begin(), head.end());
        const t_bytes rgb = bytes_of(samples, c.bits, true);
        ppm.insert(ppm.end(), rgb.begin(), rgb.end());
        const std::string stream = dir.file("in.j2k");
        EXPECT_TRUE(
            run_tool("opj_compress -n 4 -i " + q(dir.write("source.ppm", ppm)) + " -o " + q(stream) + " > /dev/null"));
        EXPECT_TRUE(write_jp2(stream, dir.file("in.jp2"), width, height, jp2_icc_colour(icc)));
        return {dir.file("in.jp2"), samples};
    }
    }
    return {};
}

// tificc's result, perceptual intent, on the decoded samples at their depth.
t_bytes reference_rgb(TempDir& dir, const std::vector<std::uint16_t>& decoded, int bits, const t_bytes& profile)
{
    write_tiff(dir.file("ref_in.tif"), width, height, 3, bytes_of(decoded, bits, false), profile, bits);
    if (!run_tool("tificc -t0 -w8 " + q(dir.file("ref_in.tif")) + " " + q(dir.file("ref_out.tif"))))
        return {};
    int w = 0, h = 0;
    return read_rgb(dir.file("ref_out.tif"), w, h);
}

void with_shipped_plugins(TestSession& t)
{
    t.plugins.program_folder = KELVANE_SHIPPED_PLUGIN_DIR;
    spi_scan(t.plugins, t.settings.plugin_folder);
}

t_bytes converted_rgb(TempDir& dir, const std::string& input, bool to_srgb)
{
    TestSession t;
    with_shipped_plugins(t);
    t.settings.output_format = t_output_format::bmp;
    t.settings.to_srgb = to_srgb;
    EXPECT_FALSE(convert_one(t, input, dir.file("out.bmp")).failed());
    int w = 0, h = 0;
    return read_rgb(dir.file("out.bmp"), w, h);
}

int largest_difference(const t_bytes& a, const t_bytes& b)
{
    EXPECT_EQ(a.size(), b.size());
    EXPECT_FALSE(a.empty());
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
    return worst;
}

t_bytes cut_to_8(const std::vector<std::uint16_t>& samples, int bits)
{
    t_bytes out;
    for (std::uint16_t sample : samples)
        out.push_back(static_cast<std::uint8_t>(bits == 8 ? sample : (sample * 255u + 32767u) / 65535u));
    return out;
}

TEST(FormatColour, EveryFormatMatchesTificc)
{
    using enum t_format;
    using enum t_test_space;
    const t_case cases[] = {
        {"JPEG, P3", jpeg, 8, display_p3},
        {"JPEG, Adobe RGB", jpeg, 8, adobe_rgb},
        {"PNG, P3", png, 8, display_p3},
        {"PNG, Adobe RGB", png, 8, adobe_rgb},
        {"PNG 16 bits, P3", png, 16, display_p3},
        {"PNG 16 bits, Adobe RGB", png, 16, adobe_rgb},
        {"PNG 16 bits, linear light named sRGB", png, 16, srgb_linear},
        {"TIFF, P3", tiff, 8, display_p3},
        {"TIFF, Adobe RGB", tiff, 8, adobe_rgb},
        {"TIFF 16 bits, P3", tiff, 16, display_p3},
        {"TIFF 16 bits, Adobe RGB", tiff, 16, adobe_rgb},
        {"TIFF 16 bits, linear light named sRGB", tiff, 16, srgb_linear},
        {"WebP, P3", webp, 8, display_p3},
        {"WebP, Adobe RGB", webp, 8, adobe_rgb},
        {"HEIC, P3", heic, 8, display_p3},
        {"HEIC, Adobe RGB", heic, 8, adobe_rgb},
        {"HEIC, P3 as nclx", heic, 8, display_p3, t_carried::coded},
        {"HEIC, linear light as nclx", heic, 8, srgb_linear, t_carried::coded},
        {"AVIF, P3", avif, 8, display_p3},
        {"AVIF, Adobe RGB", avif, 8, adobe_rgb},
        {"AVIF, P3 as nclx", avif, 8, display_p3, t_carried::coded},
        {"JPEG XL, P3", jxl, 8, display_p3},
        {"JPEG XL, Adobe RGB", jxl, 8, adobe_rgb},
        {"JPEG XL, P3 as its colour encoding", jxl, 8, display_p3, t_carried::coded},
        {"JPEG XL 16 bits, P3 as its colour encoding", jxl, 16, display_p3, t_carried::coded},
        {"JPEG XL, linear light as its colour encoding", jxl, 8, srgb_linear, t_carried::coded},
        {"PSD, P3", psd, 8, display_p3},
        {"PSD, Adobe RGB", psd, 8, adobe_rgb},
        {"JPEG 2000, P3", jp2, 8, display_p3},
        {"JPEG 2000, Adobe RGB", jp2, 8, adobe_rgb},
        {"PSD 16 bits, P3", psd, 16, display_p3},
        {"PSD 16 bits, linear light named sRGB", psd, 16, srgb_linear},
        {"JPEG 2000 16 bits, P3", jp2, 16, display_p3},
        {"JPEG 2000 16 bits, linear light named sRGB", jp2, 16, srgb_linear},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const t_bytes profile = make_rgb_profile(c.space, c.space == srgb_linear ? "sRGB" : nullptr);
        const t_made made = make_input(dir, c, profile);
        ASSERT_FALSE(made.decoded.empty());
        const t_bytes reference = reference_rgb(dir, made.decoded, c.bits, profile);
        const t_bytes ours = converted_rgb(dir, made.input, true);
        const int error = largest_difference(ours, reference);
        EXPECT_LE(error, 1);
        ::testing::Test::RecordProperty(c.name, error);
        // The colours had to move: the picture passed through as decoded
        // would be far off.
        EXPECT_GT(largest_difference(cut_to_8(made.decoded, c.bits), reference), 3);
    }
}

// Without a profile, or with one that says sRGB, a picture converts to the
// bytes it gives with ToSRGB 0: nothing is converted, and deeper samples
// are cut as before.
TEST(FormatColour, PicturesWithoutProfileKeepTheirBytes)
{
    TempDir dir;
    const std::vector<std::uint16_t> deep = patch_samples(16);
    const std::vector<std::uint16_t> samples = patch_samples(8);
    const std::string png8 = write_png(dir, "plain.png", samples, 8, {});
    std::vector<std::string> inputs = {png8, write_png(dir, "plain16.png", deep, 16, {})};
    write_tiff(dir.file("plain16.tif"), width, height, 3, bytes_of(deep, 16, false), {}, 16);
    inputs.push_back(dir.file("plain16.tif"));
    EXPECT_TRUE(run_tool("heif-enc -L --matrix_coefficients=0 " + q(png8) + " -o " + q(dir.file("plain.heic"))));
    inputs.push_back(dir.file("plain.heic"));
    EXPECT_TRUE(run_tool("heif-enc -A -p chroma=422 -b 10 " + q(inputs[1]) + " -o " + q(dir.file("plain10.avif"))));
    inputs.push_back(dir.file("plain10.avif"));
    // From a PPM: ImageMagick's PNG says gamma 2.2, which cjxl would keep.
    EXPECT_TRUE(run_tool("convert " + q(inputs[1]) + " " + q(dir.file("plain16.ppm")) + " && cjxl " +
                         q(dir.file("plain16.ppm")) + " " + q(dir.file("plain16.jxl")) + " -d 0 --quiet"));
    inputs.push_back(dir.file("plain16.jxl"));
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        EXPECT_EQ(converted_rgb(dir, input, true), converted_rgb(dir, input, false));
    }
}

}  // namespace

}  // namespace kelvane
