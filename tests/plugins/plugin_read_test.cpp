// The shipped plug-ins read what their formats' own tools make: each case
// makes a file with the encoder, decodes it with the format's own decoder,
// and compares that with what the host loads through the plug-ins (the file
// renamed, so that only its bytes tell the format). Cut and damaged copies
// are refused or read to the right size, never crash.
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/jp2_file.h"
#include "tests/support/processor_share_for.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <pthread.h>
#include <sched.h>

// x265, inside libheif's encoder, keeps a block to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace kelvane {

namespace {

struct PluginCase {
    const char* name;  // the file made, its extension for the encoder
    std::string make;  // shell commands making {file}
    std::string decode;  // shell commands making {ref}, a netpbm file
    int tolerance;  // largest sample difference allowed
    bool turned = false;  // shown a quarter turn from the source
    // More than one picture: a copy cut after the first one may load.
    bool several = false;
};

constexpr int source_width = 61;
constexpr int source_height = 37;

// {png}, {png16}, {alpha}, {other} (another picture of the same size),
// {ppm}, {dir}, {file} and {ref} in a command become paths.
std::string expand(std::string text, const TempDir& dir, const std::string& file, const std::string& ref)
{
    const std::pair<const char*, std::string> names[] = {
        {"{png}", dir.file("source.png")},
        {"{png16}", dir.file("source16.png")},
        {"{alpha}", dir.file("alpha.png")},
        {"{other}", dir.file("other.png")},
        {"{ppm}", dir.file("source.ppm")},
        {"{dir}", dir.path()},
        {"{file}", file},
        {"{ref}", ref},
    };
    for (const auto& [name, value] : names)
        for (std::size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, std::string(name).size(), quoted(value));
    return text;
}

class PluginRead : public ::testing::Test {
protected:
    PluginRead()
    {
        write_ppm(dir.file("source.ppm"), source_picture(source_width, source_height));
        run_tool(expand("convert-im6.q16 {ppm} {png}", dir, "", ""));
        run_tool(expand("convert-im6.q16 {ppm} -depth 16 -evaluate Multiply 1.002 {png16}", dir, "", ""));
        // Alpha falls from opaque at the left to clear at the right.
        run_tool(expand("convert-im6.q16 {ppm} \\( -size 37x61 gradient:white-black -rotate 90 \\) -alpha off "
                        "-compose CopyOpacity -composite -depth 8 {alpha}",
                        dir, "", ""));
        run_tool(expand("convert-im6.q16 {ppm} -flip -negate {other}", dir, "", ""));
    }

    // Makes, decodes and loads every case.
    void check(const std::vector<PluginCase>& cases)
    {
        for (const PluginCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string file = dir.file(c.name);
            const std::string ref = dir.file(std::string("ref_") + c.name + ".pam");
            if (!c.make.empty())
                run_tool(expand(c.make, dir, file, ref));
            run_tool(expand(c.decode, dir, file, ref));
            ASSERT_TRUE(std::filesystem::exists(file));
            // No extension to go by: the plug-ins look at the bytes.
            const std::string renamed = dir.file(std::string("unnamed_") + c.name + ".bin");
            std::filesystem::copy_file(file, renamed);
            const RgbPicture expected = read_netpbm(ref);
            const RgbPicture loaded = load_through_plugins(renamed);
            ASSERT_GT(loaded.width, 0) << "not loaded";
            EXPECT_EQ(loaded.width, c.turned ? source_height : source_width);
            EXPECT_EQ(loaded.height, c.turned ? source_width : source_height);
            EXPECT_LE(largest_difference(loaded, expected), c.tolerance);
            check_damage(file, loaded, c.several);
        }
    }

    void check_damage(const std::string& file, const RgbPicture& whole, bool several)
    {
        for (double kept : several ? std::vector{0.02, 0.3} : std::vector{0.02, 0.5, 0.9}) {
            const RgbPicture cut = load_through_plugins(truncated_copy(dir, file, kept));
            EXPECT_EQ(cut.width, 0) << "cut to " << kept << " loaded";
        }
        const RgbPicture damaged = load_through_plugins(damaged_copy(dir, file, 0.3, 0.7));
        if (damaged.width != 0) {
            EXPECT_EQ(damaged.width, whole.width) << "damaged";
            EXPECT_EQ(damaged.height, whole.height) << "damaged";
        }
    }

    TempDir dir;
};

// libheif itself writes the rotation box: heif-enc has no option for it.
void write_heic_turned_right(const std::string& ppm, const std::string& path)
{
    const RgbPicture picture = read_netpbm(ppm);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code, heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    heif_image_create(picture.width, picture.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(&picture.rgb[static_cast<std::size_t>(y) * picture.width * 3], picture.width * 3,
                    plane + static_cast<std::ptrdiff_t>(y) * stride);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation_rotate_90_cw;
    EXPECT_EQ(heif_context_encode_image(context, image, encoder, options, nullptr).code, heif_error_Ok);
    EXPECT_EQ(heif_context_write_to_file(context, path.c_str()).code, heif_error_Ok);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

// heif-convert writes PNG; ImageMagick only repacks it.
const std::string heif_reference = "heif-convert --quiet {file} {dir}/ref.png && convert-im6.q16 {dir}/ref.png {ref}";

TEST_F(PluginRead, HeifAndAvif)
{
    write_heic_turned_right(dir.file("source.ppm"), dir.file("turned.heic"));
    const std::string& reference = heif_reference;
    check({
        {"photo.heic", "heif-enc -q 90 {png} -o {file}", reference, 0},
        {"turned.heic", "", reference, 0, true},
        {"alpha.heic", "heif-enc -q 90 {alpha} -o {file}", reference, 0},
        // Debian's AV1 encoder asserts on 4:2:0 and 4:4:4 through heif-enc.
        {"eight_bit.avif", "heif-enc -A -p chroma=422 {png} -o {file}", reference, 0},
        // 16-bit PNG from heif-convert against libheif's own cut to 8 bits.
        {"ten_bit.avif", "heif-enc -A -p chroma=422 -b 10 {png16} -o {file}", reference, 1},
    });
}

// While every processor converts a file, an AVIF is decoded on its
// file's one (the AV1 decoder starts a thread for each processor its
// caller may run on): the same picture, and the reading thread may run
// everywhere again afterwards.
TEST_F(PluginRead, AvifWhileEveryProcessorIsBusy)
{
    const ProcessorShareFor share(1);
    const platform::ProcessorClaim this_file;
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    check({{"eight_bit.avif", "heif-enc -A -p chroma=422 {png} -o {file}", heif_reference, 0}});
    cpu_set_t after;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after))
        << CPU_COUNT(&before) << " processors before, " << CPU_COUNT(&after) << " after";
}

TEST_F(PluginRead, WebP)
{
    check({
        {"lossy.webp", "cwebp -quiet -q 80 {png} -o {file}", "dwebp -quiet -pam {file} -o {ref}", 0},
        {"lossless.webp", "cwebp -quiet -lossless -exact {png} -o {file}", "dwebp -quiet -pam {file} -o {ref}", 0},
        {"alpha.webp", "cwebp -quiet -q 80 {alpha} -o {file}", "dwebp -quiet -pam {file} -o {ref}", 0},
        {"lossless_alpha.webp", "cwebp -quiet -lossless -exact {alpha} -o {file}", "dwebp -quiet -pam {file} -o {ref}",
         0},
        // The first frame fills the canvas, so the frame alone is the picture.
        {"animated.webp", "img2webp -loop 0 -lossy {png} {other} -o {file}",
         "webpmux -get frame 1 {file} -o {dir}/frame1.webp > /dev/null && dwebp -quiet -pam {dir}/frame1.webp -o {ref}",
         0, false, true},
    });
}

// tiff2rgba's plain RGBA file of the first page; ImageMagick only repacks it.
const std::string tiff_reference = "tiff2rgba -c none {file} {dir}/rgba.tif && convert-im6.q16 {dir}/rgba.tif[0] {ref}";

TEST_F(PluginRead, TiffKinds)
{
    check({
        {"bilevel.tif", "convert-im6.q16 {png} -monochrome TIFF:{file}", tiff_reference, 0},
        {"palette.tif", "convert-im6.q16 {png} -colors 200 -type Palette TIFF:{file}", tiff_reference, 0},
        {"gray.tif", "convert-im6.q16 {png} -colorspace Gray TIFF:{file}", tiff_reference, 0},
        {"sixteen_bit.tif", "convert-im6.q16 {png16} -depth 16 TIFF:{file}", tiff_reference, 0},
        {"cmyk.tif", "convert-im6.q16 {png} -colorspace CMYK TIFF:{file}", tiff_reference, 0},
        {"alpha.tif", "convert-im6.q16 {alpha} TIFF:{file}", tiff_reference, 1},
        // libtiff's RGBA interface and so tiff2rgba refuse floating point;
        // ImageMagick decodes it on its own.
        {"float.tif", "convert-im6.q16 {png} -define quantum:format=floating-point -depth 32 TIFF:{file}",
         "convert-im6.q16 {file} -depth 8 {ref}", 1},
        {"half_float_gray.tif",
         "convert-im6.q16 {png} -colorspace Gray -define quantum:format=floating-point -depth 16 TIFF:{file}",
         "convert-im6.q16 {file} -depth 8 {ref}", 1},
    });
}

TEST_F(PluginRead, TiffLayouts)
{
    run_tool(expand("convert-im6.q16 {png} -compress None {dir}/base.tif && "
                    "convert-im6.q16 {other} -compress None {dir}/other.tif",
                    dir, "", ""));
    check({
        {"tiled.tif", "tiffcp -t -w 16 -l 16 {dir}/base.tif {file}", tiff_reference, 0},
        {"lzw.tif", "tiffcp -c lzw {dir}/base.tif {file}", tiff_reference, 0},
        {"deflate.tif", "tiffcp -c zip {dir}/base.tif {file}", tiff_reference, 0},
        {"jpeg.tif", "tiffcp -c jpeg:90 {dir}/base.tif {file}", tiff_reference, 0},
        {"big_endian.tif", "tiffcp -B {dir}/base.tif {file}", tiff_reference, 0},
        {"multi_page.tif", "tiffcp {dir}/base.tif {dir}/other.tif {file}", tiff_reference, 0, false, true},
        // 8-bit RGB read straight into the bitmap: strips of one row and of
        // five (the last one short), predictors, tiles cut at both edges.
        {"one_row_strips.tif", "tiffcp -r 1 {dir}/base.tif {file}", tiff_reference, 0},
        {"lzw_predictor.tif", "tiffcp -c lzw:2 -r 5 {dir}/base.tif {file}", tiff_reference, 0},
        {"deflate_predictor.tif", "tiffcp -c zip:2 -r 8 {dir}/base.tif {file}", tiff_reference, 0},
        {"lzw_tiled.tif", "tiffcp -c lzw:2 -t -w 32 -l 16 {dir}/base.tif {file}", tiff_reference, 0},
        {"packbits_tiled.tif", "tiffcp -c packbits -t -w 16 -l 48 {dir}/base.tif {file}", tiff_reference, 0},
        // Not the top row first: through the RGBA interface, which turns it.
        {"bottom_right.tif", "tiffcp -c lzw {dir}/base.tif {file} && tiffset -s 274 3 {file}", tiff_reference, 0},
        {"float_tiled.tif",
         "convert-im6.q16 {png} -define quantum:format=floating-point -depth 32 -define tiff:tile-geometry=16x16 "
         "TIFF:{file}",
         "convert-im6.q16 {file} -depth 8 {ref}", 1},
    });
}

TEST_F(PluginRead, Gif)
{
    // giflib's own decoder draws the screen as raw RGB; frames after the
    // first are drawn over it, so ImageMagick gives the first frame alone.
    const std::string giflib = "gif2rgb -1 -o {dir}/screen.rgb {file} && "
                               "(printf 'P6\\n61 37\\n255\\n'; cat {dir}/screen.rgb) > {ref}";
    check({
        {"plain.gif", "convert-im6.q16 {png} GIF:{file}", giflib, 0},
        {"interlaced.gif", "convert-im6.q16 {png} -interlace GIF GIF:{file}", giflib, 0},
        {"transparent.gif", "convert-im6.q16 {alpha} -channel A -threshold 50% GIF:{file}", giflib, 0},
        {"animated.gif", "convert-im6.q16 -delay 10 {png} {other} GIF:{file}", "convert-im6.q16 {file}[0] {ref}", 0,
         false, true},
    });
}

TEST_F(PluginRead, JpegXl)
{
    // djxl picks its output format by the file name's extension.
    const std::string djxl_ppm = "djxl {file} {dir}/ref.ppm --quiet && mv {dir}/ref.ppm {ref}";
    const std::string djxl_pgm = "djxl {file} {dir}/ref.pgm --quiet && mv {dir}/ref.pgm {ref}";
    check({
        {"lossless.jxl", "cjxl {png} {file} -d 0 --quiet", djxl_ppm, 0},
        {"lossy.jxl", "cjxl {png} {file} -d 1.5 --quiet", djxl_ppm, 1},
        {"alpha.jxl", "cjxl {alpha} {file} -d 1 --quiet", "djxl {file} {ref} --quiet", 1},
        {"from_jpeg.jxl", "cjpeg -quality 90 {ppm} > {dir}/source.jpg && cjxl {dir}/source.jpg {file} --quiet",
         djxl_ppm, 1},
        {"gray.jxl", "convert-im6.q16 {png} -colorspace gray {dir}/gray.png && cjxl {dir}/gray.png {file} -d 0 --quiet",
         djxl_pgm, 0},
        {"deep.jxl", "cjxl {png16} {file} -d 0 --quiet", djxl_ppm, 1},
    });
}

// The picture as a true-colour TGA written byte by byte: 15, 16 (the left
// half's alpha bit set, so that the descriptor's alpha bit is used) or 24
// bits per pixel, stored in the order that the descriptor's bits 4 (right to
// left) and 5 (top down) give; run-length encoded with raw packets of 100
// pixels, which run on across rows, and run packets for repeats.
void write_tga(const std::string& path, const RgbPicture& picture, int bits, int descriptor, bool rle)
{
    std::vector<std::uint8_t> file = {0, 0, static_cast<std::uint8_t>(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int value : {picture.width, picture.height})
        file.insert(file.end(), {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
    file.insert(file.end(), {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(descriptor)});
    std::vector<std::vector<std::uint8_t>> pixels;
    for (int row = 0; row < picture.height; ++row)
        for (int column = 0; column < picture.width; ++column) {
            const int x = descriptor & 0x10 ? picture.width - 1 - column : column;
            const int y = descriptor & 0x20 ? row : picture.height - 1 - row;
            const std::uint8_t* rgb = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
            if (bits == 24) {
                pixels.push_back({rgb[2], rgb[1], rgb[0]});
                continue;
            }
            const unsigned alpha = bits == 16 && x < picture.width / 2 ? 0x8000u : 0u;
            const unsigned value = alpha | (rgb[0] >> 3u) << 10 | (rgb[1] >> 3u) << 5 | rgb[2] >> 3u;
            pixels.push_back({static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
        }
    for (std::size_t at = 0; at < pixels.size();) {
        std::size_t same = 1;
        while (rle && at + same < pixels.size() && same < 128 && pixels[at + same] == pixels[at])
            ++same;
        const std::size_t count = !rle ? 1 : same > 1 ? same : std::min<std::size_t>(100, pixels.size() - at);
        if (rle)
            file.push_back(static_cast<std::uint8_t>((same > 1 ? 0x80 : 0) | (count - 1)));
        for (std::size_t i = 0; i < (same > 1 ? 1 : count); ++i)
            file.insert(file.end(), pixels[at + i].begin(), pixels[at + i].end());
        at += count;
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

TEST_F(PluginRead, Tga)
{
    const RgbPicture source = source_picture(source_width, source_height);
    write_tga(dir.file("bits15.tga"), source, 15, 0, false);
    write_tga(dir.file("bits16_rle_top_down.tga"), source, 16, 0x21, true);
    write_tga(dir.file("bits24_rle_top_down.tga"), source, 24, 0x20, true);
    write_tga(dir.file("right_to_left.tga"), source, 24, 0x10, false);
    write_tga(dir.file("right_to_left_top_down_rle.tga"), source, 24, 0x30, true);
    // ImageMagick keeps the rows as stored and turns them by the descriptor
    // only when asked to. (It writes its own files top row first with a
    // descriptor that says bottom row first: they show upside down.) It
    // reads 5-bit channels into 16 bits; netpbm's pamdepth scales them to 8
    // bits as the reader does.
    const std::string magick = "convert-im6.q16 {file} -auto-orient -depth 16 PAM:- | pamdepth 255 > {ref}";
    check({
        {"plain.tga", "convert-im6.q16 {png} TGA:{file}", magick, 0},
        {"rle.tga", "convert-im6.q16 {png} -compress RLE TGA:{file}", magick, 0},
        {"top_down.tga", "convert-im6.q16 {png} -orient TopLeft TGA:{file}", magick, 0},
        {"alpha.tga", "convert-im6.q16 {alpha} TGA:{file}", magick, 0},
        {"alpha_rle.tga", "convert-im6.q16 {alpha} -compress RLE TGA:{file}", magick, 0},
        {"gray.tga", "convert-im6.q16 {png} -colorspace Gray TGA:{file}", magick, 0},
        {"gray_rle.tga", "convert-im6.q16 {png} -colorspace Gray -compress RLE TGA:{file}", magick, 0},
        {"mapped.tga", "convert-im6.q16 {png} -type Palette TGA:{file}", magick, 0},
        {"mapped_rle.tga", "convert-im6.q16 {png} -colors 20 -compress RLE TGA:{file}", magick, 0},
        {"bits15.tga", "", magick, 0},
        {"bits16_rle_top_down.tga", "", magick, 0},
        {"bits24_rle_top_down.tga", "", magick, 0},
        {"right_to_left.tga", "", magick, 0},
        {"right_to_left_top_down_rle.tga", "", magick, 0},
    });
}

// ImageMagick writes the merged picture after one layer, PackBits unless
// told otherwise, and reads it back as picture [0], in 16 bits; netpbm's
// pamdepth scales that to 8 bits as the reader does. ImageMagick's CMYK to
// RGB works in 16 bits, the reader's in 8. Its merged picture with alpha
// keeps the colours as they are, not blended onto white: only clear and
// opaque pixels, which are the same either way, are compared here.
// ImageMagick does not read back the indexed files it writes: the picture
// it wrote is the reference, its palette cut to 8 bits in the file.
TEST_F(PluginRead, Psd)
{
    const std::string magick = "convert-im6.q16 {file}[0] -colorspace sRGB -depth 16 PAM:- | pamdepth 255 > {ref}";
    check({
        {"rgb.psd", "convert-im6.q16 {png} PSD:{file}", magick, 0},
        {"rgb_raw.psd", "convert-im6.q16 {png} -compress None PSD:{file}", magick, 0},
        {"rgb_16.psd", "convert-im6.q16 {png16} -depth 16 PSD:{file}", magick, 0},
        {"rgb_16_raw.psd", "convert-im6.q16 {png16} -depth 16 -compress None PSD:{file}", magick, 0},
        {"gray.psd", "convert-im6.q16 {png} -colorspace Gray PSD:{file}", magick, 0},
        {"gray_16_raw.psd", "convert-im6.q16 {png16} -colorspace Gray -depth 16 -compress None PSD:{file}", magick, 0},
        {"cmyk.psd", "convert-im6.q16 {png} -colorspace CMYK PSD:{file}", magick, 1},
        {"cmyk_16_raw.psd", "convert-im6.q16 {png16} -colorspace CMYK -depth 16 -compress None PSD:{file}", magick, 1},
        {"indexed.psd", "convert-im6.q16 {png} -type Palette PSD:{file}",
         "convert-im6.q16 {png} -type Palette -depth 8 {ref}", 1},
        {"alpha.psd", "convert-im6.q16 {alpha} -channel A -threshold 50% +channel PSD:{file}", magick, 0},
        {"large.psb", "convert-im6.q16 {png16} -depth 16 PSB:{file}", magick, 0},
    });
}

// netpbm's own tools make every kind and scale it to 8 bits as the reader
// must: pamdepth's (v x 255 + maxval / 2) / maxval.
TEST_F(PluginRead, Netpbm)
{
    const std::string netpbm = "pamdepth 255 {file} | pamtopam > {ref}";
    const std::string gray = "ppmtopgm {ppm}";
    const std::string bits = "ppmtopgm {ppm} | pgmtopbm -threshold";
    check({
        {"plain.pbm", bits + " | pnmtopnm -plain > {file}", netpbm, 0},
        {"raw.pbm", bits + " > {file}", netpbm, 0},
        {"plain_15.pgm", gray + " | pamdepth 15 | pnmtopnm -plain > {file}", netpbm, 0},
        {"raw.pgm", gray + " > {file}", netpbm, 0},
        {"raw_16.pgm", "pngtopam {png16} | ppmtopgm > {file}", netpbm, 0},
        {"plain_1000.ppm", "pamdepth 1000 {ppm} | pnmtopnm -plain > {file}", netpbm, 0},
        {"raw_7.ppm", "pamdepth 7 {ppm} > {file}", netpbm, 0},
        {"raw_300.ppm", "pamdepth 300 {ppm} > {file}", netpbm, 0},
        {"raw_16.ppm", "pngtopam {png16} > {file}", netpbm, 0},
        {"blackandwhite.pam", bits + " | pamtopam > {file}", netpbm, 0},
        {"grayscale.pam", gray + " | pamtopam > {file}", netpbm, 0},
        {"rgb_16.pam", "pngtopam {png16} | pamtopam > {file}", netpbm, 0},
        {"rgb_alpha.pam", "pngtopam -alphapam {alpha} > {file}", netpbm, 0},
        {"grayscale_alpha.pam", "convert-im6.q16 {alpha} -colorspace Gray PNG:- | pngtopam -alphapam > {file}", netpbm,
         0},
    });
}

TEST_F(PluginRead, JpegTwoThousand)
{
    // Luma at full size and both chroma planes at half, as raw planes:
    // ImageMagick's YCbCr of the source, the chroma shrunk to 31 x 19.
    run_tool(expand("convert-im6.q16 {ppm} -colorspace YCbCr -separate {dir}/ycc_%d.pgm && "
                    "convert-im6.q16 {dir}/ycc_0.pgm -depth 8 gray:{dir}/y.raw && "
                    "convert-im6.q16 {dir}/ycc_1.pgm -resize 31x19! -depth 8 gray:{dir}/cb.raw && "
                    "convert-im6.q16 {dir}/ycc_2.pgm -resize 31x19! -depth 8 gray:{dir}/cr.raw && "
                    "cat {dir}/y.raw {dir}/cb.raw {dir}/cr.raw > {dir}/ycc.raw && "
                    "opj_compress -i {dir}/ycc.raw -F 61,37,3,8,u@1x1:2x2:2x2 -o {dir}/subsampled.j2k > /dev/null",
                    dir, "", ""));
    ASSERT_TRUE(write_jp2(dir.file("subsampled.j2k"), dir.file("sycc.jp2"), source_width, source_height,
                          jp2_enumerated_colour(18)));
    std::filesystem::copy_file(dir.file("subsampled.j2k"), dir.file("subsampled_stream.j2k"));
    // opj_decompress picks its output format by the file name's extension.
    const std::string opj = "opj_decompress -i {file} -o {dir}/ref.pnm > /dev/null && mv {dir}/ref.pnm {ref}";
    check({
        {"lossless.jp2", "opj_compress -i {png} -o {file} > /dev/null", opj, 0},
        {"lossy.jp2", "opj_compress -i {png} -r 20 -o {file} > /dev/null", opj, 0},
        {"code_stream.j2k", "opj_compress -i {png} -r 10 -o {file} > /dev/null", opj, 0},
        {"gray.jp2",
         "convert-im6.q16 {png} -colorspace Gray {dir}/gray.pgm && opj_compress -i {dir}/gray.pgm -o {file} > "
         "/dev/null",
         opj, 0},
        {"sixteen_bit.jp2", "opj_compress -i {png16} -o {file} > /dev/null", opj, 0},
        {"alpha.jp2", "opj_compress -i {alpha} -o {file} > /dev/null", opj, 0},
        {"tiled.jp2", "opj_compress -i {png} -t 16,16 -n 3 -r 5 -o {file} > /dev/null", opj, 0},
        // sYCC with 4:2:0 chroma, said by the colour box, and a bare code
        // stream whose chroma planes alone tell it.
        {"sycc.jp2", "", opj, 1},
        {"subsampled_stream.j2k", "", opj, 1},
    });
}

}  // namespace

}  // namespace kelvane
