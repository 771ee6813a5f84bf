// Transparency from a PNG input to PNG (PAlpha), WebP, AVIF and JPEG XL
// output through kelvane-batch, read back by libpng or the format's own
// decoder.
#include "tests/formats/tool_decode.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>

namespace kelvane {

namespace {

constexpr std::uint32_t picture_width = 37;
constexpr std::uint32_t picture_height = 23;

// Colours and alpha that differ everywhere, a fully transparent corner whose
// colours must survive lossless output, and gray pictures for gray + alpha.
t_rgba picture(bool gray)
{
    t_rgba rgba{picture_width, picture_height, true, {}};
    for (std::uint32_t y = 0; y < picture_height; ++y)
        for (std::uint32_t x = 0; x < picture_width; ++x) {
            const auto r = static_cast<std::uint8_t>(x * 7 + y * 3);
            const auto g = gray ? r : static_cast<std::uint8_t>(200 - x * 5);
            const auto b = gray ? r : static_cast<std::uint8_t>(y * 11);
            const auto a = x < 6 && y < 5 ? std::uint8_t{0} : static_cast<std::uint8_t>(30 + (x * 13 + y * 5) % 226);
            rgba.pixels.insert(rgba.pixels.end(), {r, g, b, a});
        }
    return rgba;
}

// Turned right by a quarter: the bottom-left pixel goes to the top-left.
t_rgba turned_right(const t_rgba& in)
{
    t_rgba out{in.height, in.width, in.has_alpha, std::vector<std::uint8_t>(in.pixels.size())};
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c)
                out.pixels[(std::size_t{y} * out.width + x) * 4 + c] =
                    in.pixels[(std::size_t{in.height - 1 - x} * in.width + y) * 4 + c];
    return out;
}

t_rgba without_alpha(t_rgba rgba)
{
    rgba.has_alpha = false;
    for (std::size_t i = 3; i < rgba.pixels.size(); i += 4)
        rgba.pixels[i] = 255;
    return rgba;
}

// Each colour over black: c × a / 255, truncated.
t_rgba over_black(t_rgba rgba)
{
    for (std::size_t i = 0; i < rgba.pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            rgba.pixels[i + c] = static_cast<std::uint8_t>(rgba.pixels[i + c] * rgba.pixels[i + 3] / 255);
    return without_alpha(rgba);
}

// kelvane-batch with these options from the folder "in" to "out".
bool convert_folder(const TempDir& dir, const std::string& options)
{
    return run_quietly(std::string(KELVANE_BINARY_DIR) + "/batch/kelvane-batch --settings /dev/null --quiet " +
                       options + " " + kelvane::quoted(dir.file("in")) + " " + kelvane::quoted(dir.file("out")) +
                       " -p");
}

// A PNG made by libpng: body gives the header and chunks and writes the
// rows (what it allocates lives outside it, since libpng's errors jump).
template <typename t_body>
bool write_png_by_libpng(const std::string& path, t_body body)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        body(png, info);
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 && written;
}

enum class t_expect { same, turned, alpha_dropped, over_black };

struct t_alpha_case {
    const char* name;
    const char* options;
    const char* output;
    const char* decoder;  // null: the PNG output itself, checked by pngcheck
    bool gray;
    t_expect expect;
    int colour_type;  // of PNG output, 0 for the others
};

const t_alpha_case alpha_cases[] = {
    {"png_rgba", "-f png --set PAlpha=1", "a.png", nullptr, false, t_expect::same, 6},
    {"png_gray_alpha", "-f png --set PAlpha=1", "a.png", nullptr, true, t_expect::same, 4},
    {"png_gray_option", "-f png --set PAlpha=1 --set PGray=1", "a.png", nullptr, true, t_expect::same, 4},
    {"png_turned", "-f png --set PAlpha=1 --rotate right", "a.png", nullptr, false, t_expect::turned, 6},
    {"png_by_default", "-f png", "a.png", nullptr, false, t_expect::alpha_dropped, 2},
    {"png_background", "-f png --set PAlpha=1 --set AlphaBG=1 --set AlphaColor=000000", "a.png", nullptr, false,
     t_expect::over_black, 2},
    {"webp_lossless", "-f webp --lossless", "a.webp", "dwebp {in} -o {out}", false, t_expect::same, 0},
    {"avif_lossless", "-f avif --lossless", "a.avif", "avifdec {in} {out}", false, t_expect::same, 0},
    {"jxl_lossless", "-f jxl --lossless", "a.jxl", "djxl {in} {out}", false, t_expect::same, 0},
    {"jxl_turned", "-f jxl --lossless --rotate right", "a.jxl", "djxl {in} {out}", false, t_expect::turned, 0},
};

class AlphaOutput : public ::testing::TestWithParam<t_alpha_case> {};

TEST_P(AlphaOutput, KeepsTheTransparencyAsAsked)
{
    const t_alpha_case& c = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    const t_rgba input = picture(c.gray);
    ASSERT_TRUE(write_png_rgba(input, dir.file("in/a.png"), c.gray));
    ASSERT_TRUE(convert_folder(dir, c.options));
    std::string decoded = dir.file("out/" + std::string(c.output));
    if (c.decoder) {
        std::string command = c.decoder;
        command.replace(command.find("{in}"), 4, kelvane::quoted(decoded));
        decoded = dir.file("decoded.png");
        command.replace(command.find("{out}"), 5, kelvane::quoted(decoded));
        ASSERT_TRUE(run_quietly(command));
    } else {
        EXPECT_TRUE(run_quietly("pngcheck -q " + kelvane::quoted(decoded)));
        EXPECT_EQ(read_file_bytes(decoded).at(25), c.colour_type);
    }
    const t_rgba back = read_png_rgba(decoded);
    const t_rgba expected = c.expect == t_expect::same            ? input
                            : c.expect == t_expect::turned        ? turned_right(input)
                            : c.expect == t_expect::alpha_dropped ? without_alpha(input)
                                                                  : over_black(input);
    EXPECT_EQ(back.has_alpha, expected.has_alpha);
    ASSERT_EQ(back.width, expected.width);
    ASSERT_EQ(back.height, expected.height);
    EXPECT_EQ(back.pixels, expected.pixels);
}

INSTANTIATE_TEST_SUITE_P(Outputs, AlphaOutput, ::testing::ValuesIn(alpha_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// PNG files whose transparency is a tRNS chunk: a 4-bit palette with alphas
// for its first entries, 2-bit gray and 8-bit RGB with a transparent key.
enum class t_keyed { palette4, gray2, rgb8 };

// The file's pixels as RGBA, written by libpng; key_used false: the key
// colour is in no pixel.
bool write_keyed_png(t_keyed kind, bool key_used, const std::string& path, t_rgba& expected)
{
    const std::uint32_t width = picture_width, height = picture_height;
    expected = {width, height, key_used, {}};
    std::vector<png_byte> row(std::size_t{width} * 3);
    png_color palette[16];
    png_byte alphas[10];
    for (int i = 0; i < 16; ++i)
        palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9), static_cast<png_byte>(i * 5)};
    for (int i = 0; i < 10; ++i)
        alphas[i] = static_cast<png_byte>(i * 25);
    return write_png_by_libpng(path, [&](png_structp png, png_infop info) {
        const int depth = kind == t_keyed::palette4 ? 4 : kind == t_keyed::gray2 ? 2 : 8;
        const int type = kind == t_keyed::palette4 ? PNG_COLOR_TYPE_PALETTE
                         : kind == t_keyed::gray2  ? PNG_COLOR_TYPE_GRAY
                                                   : PNG_COLOR_TYPE_RGB;
        png_set_IHDR(png, info, width, height, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_color_16 key{};
        key.gray = 2;
        key.red = 10, key.green = key_used ? 20 : 21, key.blue = 30;
        if (kind == t_keyed::palette4) {
            png_set_PLTE(png, info, palette, 16);
            png_set_tRNS(png, info, alphas, key_used ? 10 : 0, nullptr);
        } else {
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
        png_write_info(png, info);
        for (std::uint32_t y = 0; y < height; ++y) {
            std::fill(row.begin(), row.end(), png_byte{0});
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t v = (x * 3 + y * 7) % 16;
                std::uint8_t rgba[4] = {0, 0, 0, 255};
                if (kind == t_keyed::palette4) {
                    row[x / 2] = static_cast<png_byte>(row[x / 2] | v << (x % 2 == 0 ? 4 : 0));
                    rgba[0] = palette[v].red, rgba[1] = palette[v].green, rgba[2] = palette[v].blue;
                    if (key_used && v < 10)
                        rgba[3] = alphas[v];
                } else if (kind == t_keyed::gray2) {
                    const std::uint32_t g = v % 4;
                    row[x / 4] = static_cast<png_byte>(row[x / 4] | g << (6 - 2 * (x % 4)));
                    rgba[0] = rgba[1] = rgba[2] = static_cast<std::uint8_t>(g * 85);
                    if (g == 2)
                        rgba[3] = 0;
                } else {
                    const bool keyed = v < 4;
                    const std::uint8_t colour[3] = {static_cast<std::uint8_t>(keyed ? 10 : v * 16),
                                                    static_cast<std::uint8_t>(keyed ? 20 : 100),
                                                    static_cast<std::uint8_t>(keyed ? 30 : 200 - v)};
                    std::copy_n(colour, 3, &row[3 * x]);
                    std::copy_n(colour, 3, rgba);
                    if (keyed && key_used)
                        rgba[3] = 0;
                }
                expected.pixels.insert(expected.pixels.end(), rgba, rgba + 4);
            }
            png_write_row(png, row.data());
        }
    });
}

// tRNS transparency reaches PAlpha PNG output as RGBA, pixel for pixel; a
// key that no pixel has leaves the picture opaque, as before.
TEST(PngTransparency, PaletteAlphasAndKeysBecomeAlpha)
{
    for (const t_keyed kind : {t_keyed::palette4, t_keyed::gray2, t_keyed::rgb8})
        for (const bool key_used : {true, false}) {
            if (kind == t_keyed::gray2 && !key_used)
                continue;
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " key used " << key_used);
            TempDir dir;
            std::filesystem::create_directory(dir.file("in"));
            t_rgba expected;
            ASSERT_TRUE(write_keyed_png(kind, key_used, dir.file("in/a.png"), expected));
            ASSERT_TRUE(convert_folder(dir, "-f png --set PAlpha=1"));
            const std::string output = dir.file("out/a.png");
            EXPECT_TRUE(run_quietly("pngcheck -q " + kelvane::quoted(output)));
            const t_rgba back = read_png_rgba(output);
            EXPECT_EQ(back.has_alpha, key_used);
            ASSERT_EQ(back.width, expected.width);
            EXPECT_EQ(back.pixels, expected.pixels);
        }
}

// The picture at 16 bits (each sample v as v × 257) as an RGBA PNG in gamma
// 1.8: a plug-in hands over the 16-bit samples of a picture that is not
// sRGB, for their conversion.
bool write_png_rgba16(const t_rgba& picture, const std::string& path)
{
    std::vector<png_byte> row(std::size_t{picture.width} * 8);
    return write_png_by_libpng(path, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, picture.width, picture.height, 16, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_gAMA(png, info, 1 / 1.8);
        png_write_info(png, info);
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            for (std::size_t k = 0; k < std::size_t{picture.width} * 4; ++k)
                row[2 * k] = row[2 * k + 1] = picture.pixels[std::size_t{y} * picture.width * 4 + k];
            png_write_row(png, row.data());
        }
    });
}

// WebP, AVIF, JPEG XL and PAM inputs, made without loss by the formats' own
// tools (or, for PAM, by hand), reach PAlpha PNG output through the shipped
// plug-ins with their transparency as it was; the JPEG XL of 16-bit samples
// comes through the 16-bit path (its colours converted from gamma 1.8, its
// alpha rounded to 8 bits, so v again). A picture whose alpha is opaque
// everywhere gives an RGB PNG as before, also from a PAM that has an alpha
// channel.
TEST(PluginAlpha, ReachesPngOutputAsTheToolsWroteIt)
{
    struct t_input {
        const char* name;
        const char* encoder;  // TOOL IN OUT; null: written as PAM
        bool deep;  // the encoder's input has 16-bit samples
    };
    const t_input inputs[] = {
        {"a.webp", "cwebp -quiet -lossless -exact {in} -o {out}", false},
        {"a.avif", "avifenc -l {in} {out}", false},
        {"a.jxl", "cjxl -d 0 {in} {out}", false},
        {"a.jxl", "cjxl -d 0 {in} {out}", true},
        {"a.pam", nullptr, false},
    };
    for (const bool opaque : {false, true})
        for (const t_input& input : inputs) {
            SCOPED_TRACE(std::string(input.name) + (input.deep ? " 16 bits" : "") + (opaque ? " opaque" : ""));
            TempDir dir;
            std::filesystem::create_directory(dir.file("in"));
            t_rgba picture_in = opaque ? without_alpha(picture(false)) : picture(false);
            const std::string in = dir.file("in/" + std::string(input.name));
            if (input.encoder) {
                const std::string source = dir.file("source.png");
                ASSERT_TRUE(input.deep ? write_png_rgba16(picture_in, source) : write_png_rgba(picture_in, source));
                std::string command = input.encoder;
                command.replace(command.find("{in}"), 4, kelvane::quoted(source));
                command.replace(command.find("{out}"), 5, kelvane::quoted(in));
                ASSERT_TRUE(run_quietly(command));
            } else {
                picture_in.has_alpha = true;  // RGB_ALPHA, all 255 when opaque
                ASSERT_TRUE(write_pam(picture_in, in));
                picture_in.has_alpha = !opaque;
            }
            ASSERT_TRUE(convert_folder(dir, "-f png --set PAlpha=1"));
            const std::string output = dir.file("out/a.png");
            EXPECT_TRUE(run_quietly("pngcheck -q " + kelvane::quoted(output)));
            EXPECT_EQ(read_file_bytes(output).at(25), opaque ? 2 : 6);
            const t_rgba back = read_png_rgba(output);
            EXPECT_EQ(back.has_alpha, !opaque);
            ASSERT_EQ(back.width, picture_in.width);
            if (!input.deep) {
                EXPECT_EQ(back.pixels, picture_in.pixels);
                continue;
            }
            for (std::size_t i = 3; i < back.pixels.size(); i += 4)
                ASSERT_EQ(back.pixels[i], picture_in.pixels[i]) << "alpha " << i / 4;
            EXPECT_NE(back.pixels, picture_in.pixels);  // converted
        }
}

}  // namespace

}  // namespace kelvane
