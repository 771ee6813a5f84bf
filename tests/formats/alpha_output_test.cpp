// Transparency from a PNG input to PNG (PAlpha), WebP, AVIF and JPEG XL
// output through kelvane-batch, read back by libpng or the format's own
// decoder.
#include "tests/formats/tool_decode.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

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
    const std::string batch = std::string(KELVANE_BINARY_DIR) + "/batch/kelvane-batch --settings /dev/null --quiet ";
    ASSERT_TRUE(run_quietly(batch + c.options + " " + kelvane::quoted(dir.file("in")) + " " +
                            kelvane::quoted(dir.file("out")) + " -p"));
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

}  // namespace

}  // namespace kelvane
