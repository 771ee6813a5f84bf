/*
 * Checks the WebP, AVIF and JPEG XL writers against the formats' own command-line tools. Two
 * tables drive the parameterised suites: one has a tool decode the written file and compares the
 * pixels, the other has a tool encode the same pixels and compares the bytes. Both build their
 * picture with make_picture and write through write_file, which closes the output before a tool
 * opens it. The single tests cover failures, JPEG recompression and metadata. The tools have to be
 * on the path, as a command that cannot run fails its test.
 */
#include "formats/avif_write.h"
#include "formats/jxl_write.h"
#include "formats/webp_write.h"
#include "tests/formats/jpeg_fixture.h"
#include "tests/formats/tool_decode.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <functional>

namespace kelvane {

namespace {

constexpr int picture_width = 67;  // odd sides: rows of no even length, chroma of half pixels
constexpr int picture_height = 45;

// Alpha rising across the picture, with a fully transparent corner whose
// colours a careless lossless encoder would be free to change.
std::uint8_t alpha_at(int x, int y)
{
    if (x < 12 && y < 10)
        return 0;
    // The remainder keeps the value within 40 to 255, so outside the corner no pixel is fully
    // transparent and psnr counts its colours. At the far corner 66 * 3 + 44 * 2 = 286 wraps to
    // 70, which gives 110.
    return static_cast<std::uint8_t>(40 + (x * 3 + y * 2) % 216);
}

// Needs an image that already has its size. The alpha is a separate 8-bit image of the same sides,
// owned by the picture.
void add_alpha(t_image& image)
{
    auto block = allocate_image(image.width, image.height, 8);
    // ASSERT_ leaves this helper only, not the test that called it, and needs a function that
    // returns void.
    ASSERT_TRUE(block);
    image.alpha = std::make_unique<t_image>();
    replace_image(*image.alpha, std::move(*block));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            *image_pixel(*image.alpha, x, y) = alpha_at(x, y);
}

// The test picture, with the alpha above when asked for.
void make_picture(t_image& image, bool with_alpha)
{
    // The picture comes first, since add_alpha takes the sides from it.
    picture_to_image(photo_picture(picture_width, picture_height), image);
    if (with_alpha)
        add_alpha(image);
}

// The image as the decoders give it back: red, green, blue, alpha.
t_rgba expected_rgba(const t_image& image)
{
    t_rgba rgba{
        static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height), image.alpha != nullptr, {}};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // The image keeps blue first, so the three bytes are turned round here. Without an
            // alpha image the fourth is 255, as read_png_rgba gives it for a PNG without alpha.
            const std::uint8_t* bgr = image_pixel(image, x, y);
            rgba.pixels.insert(rgba.pixels.end(),
                               {bgr[2], bgr[1], bgr[0], image.alpha ? *image_pixel(*image.alpha, x, y) : uint8_t{255}});
        }
    return rgba;
}

using t_write = std::function<t_encode_status(const t_image&, platform::File&)>;

struct t_round_trip {
    const char* name;
    const char* extension;
    const char* decoder;  // "TOOL IN OUT" with the names as {in} and {out}
    t_write write;
    bool with_alpha;
    double colour_psnr;  // 99: pixel for pixel, also under full transparency
    // Equal alpha is the rule unless a case says less. Pictures without alpha pass too, as both
    // sides then hold 255 throughout.
    double alpha_psnr = 99;
};

// Turns "dwebp {in} -o {out}" into "dwebp 'a.webp' -o 'b.png'". The pattern must hold both marks:
// with one missing, find gives npos and replace throws.
std::string decode_command(const char* pattern, const std::string& in, const std::string& out)
{
    std::string command = pattern;
    command.replace(command.find("{in}"), 4, quoted(in));
    command.replace(command.find("{out}"), 5, quoted(out));
    return command;
}

t_encode_status write_file(const t_write& write, const t_image& image, const std::string& path)
{
    platform::File out = platform::File::create(path);
    const t_encode_status status = write(image, out);
    // An error that shows only on closing replaces the writer's status, so ok means that the file
    // is complete and closed.
    return out.close() ? status : t_encode_status::write_failed;
}

const char* const dwebp = "dwebp {in} -o {out}";
const char* const avifdec = "avifdec {in} {out}";
const char* const djxl = "djxl {in} {out}";

// The options are captured by copy, because the returned function lives on in the tables after
// this call ends. The empty braces pass no metadata.
t_write webp(t_webp_options options)
{
    return [options](const t_image& image, platform::File& out) { return webp_write(options, image, {}, out); };
}
t_write avif(t_avif_options options)
{
    return [options](const t_image& image, platform::File& out) { return avif_write(options, image, {}, out); };
}
t_write jxl(t_jxl_options options)
{
    return [options](const t_image& image, platform::File& out) { return jxl_write(options, image, {}, out); };
}

// The lossy rows ask for 30 to 35 dB in the colours, the lossless ones for 99, which means equal.
// At 30 dB the mean squared error is about 65, or some 8 steps of 255 a sample. Only
// jxl_lossy_alpha gives a last number: there alpha may differ down to 40 dB, while in the other
// rows it must come back exactly.
const t_round_trip round_trips[] = {
    {"webp_lossy", ".webp", dwebp, webp({}), false, 31},
    {"webp_lossy_alpha", ".webp", dwebp, webp({}), true, 31},
    {"webp_lossless", ".webp", dwebp, webp({.lossless = true}), false, 99},
    {"webp_lossless_alpha", ".webp", dwebp, webp({.lossless = true}), true, 99},
    {"webp_lossy_method_0", ".webp", dwebp, webp({.quality = 90, .method = 0}), false, 33},
    {"avif_lossy", ".avif", avifdec, avif({}), false, 35},
    {"avif_lossy_420_alpha", ".avif", avifdec, avif({.sampling = t_avif_sampling::yuv420}), true, 32},
    {"avif_lossless", ".avif", avifdec, avif({.lossless = true}), false, 99},
    {"avif_lossless_alpha", ".avif", avifdec, avif({.lossless = true}), true, 99},
    {"jxl_lossy", ".jxl", djxl, jxl({}), false, 33},
    {"jxl_lossy_alpha", ".jxl", djxl, jxl({}), true, 33, 40},
    {"jxl_lossy_effort_3", ".jxl", djxl, jxl({.quality = 80, .effort = 3}), false, 30},
    {"jxl_lossless", ".jxl", djxl, jxl({.lossless = true}), false, 99},
    {"jxl_lossless_alpha", ".jxl", djxl, jxl({.lossless = true}), true, 99},
};

class WriterRoundTrip : public ::testing::TestWithParam<t_round_trip> {};

// Writes the picture, has the tool decode it to PNG and measures the result. The colour and the
// alpha are measured apart, because a format may code one with loss and the other without.
TEST_P(WriterRoundTrip, TheFormatsOwnDecoderGivesThePictureBack)
{
    const t_round_trip& trip = GetParam();
    TempDir dir;
    t_image image;
    make_picture(image, trip.with_alpha);
    const std::string encoded = dir.file(std::string("out") + trip.extension);
    ASSERT_EQ(write_file(trip.write, image, encoded), t_encode_status::ok);
    const std::string decoded = dir.file("decoded.png");
    ASSERT_TRUE(run_quietly(decode_command(trip.decoder, encoded, decoded)));

    const t_rgba back = read_png_rgba(decoded);
    const t_rgba expected = expected_rgba(image);
    // Asserted, because psnr walks the first picture and uses the same index in the second; with
    // other sides it could read past the end.
    ASSERT_EQ(back.width, expected.width);
    ASSERT_EQ(back.height, expected.height);
    EXPECT_EQ(back.has_alpha, trip.with_alpha);
    // The expected picture goes second: psnr takes the alpha that decides which colours count from
    // there.
    const double colour = psnr(back, expected, 0, 3);
    std::printf("%s: colour PSNR %.2f dB, alpha %.2f dB\n", trip.name, colour, psnr(back, expected, 3, 4));
    // A limit of 99 leaves no room for even one wrong sample: a single step of 1 among the 67 * 45
    // * 3 = 9045 samples gives about 87.7 dB.
    EXPECT_GE(colour, trip.colour_psnr);
    if (trip.colour_psnr == 99) {
        // psnr passes over the colours under full transparency; this equality takes in the hidden
        // corner as well.
        EXPECT_EQ(back.pixels, expected.pixels);
    }
    EXPECT_GE(psnr(back, expected, 3, 4), trip.alpha_psnr);
}

// The table's names become test names, so they have to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, WriterRoundTrip, ::testing::ValuesIn(round_trips),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings reach the library as its own tool sets them: the same
// pixels through the tool give the same bytes. cjxl reads a PAM, since the
// sRGB chunk of a PNG would bring its rendering intent along.
struct t_tool_match {
    const char* name;
    const char* extension;
    const char* tool_input;  // ".png" or ".pam"
    const char* encoder;  // with {in} and {out}
    t_write write;
    bool with_alpha;
};

// Each command has to state the same settings as the writer beside it; change one and the other
// must follow. cwebp needs -exact in the lossless row, since it would otherwise change the colours
// under full transparency, which webp_write keeps. The AVIF row for quality 30 gives the tool a
// quantizer range instead of a quality.
const t_tool_match tool_matches[] = {
    {"webp_default", ".webp", ".png", "cwebp {in} -o {out}", webp({}), false},
    {"webp_q90_m6", ".webp", ".png", "cwebp -q 90 -m 6 {in} -o {out}", webp({.quality = 90, .method = 6}), true},
    {"webp_lossless", ".webp", ".png", "cwebp -lossless -exact {in} -o {out}", webp({.lossless = true}), true},
    {"avif_default", ".avif", ".png", "avifenc {in} {out}", avif({}), true},
    {"avif_q30_s8_420", ".avif", ".png", "avifenc --min 43 --max 45 -s 8 -y 420 {in} {out}",
     avif({.quality = 30, .speed = 8, .sampling = t_avif_sampling::yuv420}), false},
    {"avif_lossless", ".avif", ".png", "avifenc -l {in} {out}", avif({.lossless = true}), false},
    {"jxl_default", ".jxl", ".pam", "cjxl {in} {out}", jxl({}), false},
    {"jxl_q70_e5", ".jxl", ".pam", "cjxl -q 70 -e 5 {in} {out}", jxl({.quality = 70, .effort = 5}), true},
    {"jxl_lossless", ".jxl", ".pam", "cjxl -d 0 {in} {out}", jxl({.lossless = true}), true},
};

class WriterAgainstTool : public ::testing::TestWithParam<t_tool_match> {};

// One image feeds both sides: our writer takes it directly, the tool gets the same pixels through
// a lossless PNG or PAM file. A tool built on another release of the library may give other bytes.
TEST_P(WriterAgainstTool, WritesTheToolsBytes)
{
    const t_tool_match& match = GetParam();
    TempDir dir;
    t_image image;
    make_picture(image, match.with_alpha);
    const std::string ours = dir.file(std::string("ours") + match.extension);
    ASSERT_EQ(write_file(match.write, image, ours), t_encode_status::ok);
    const std::string input = dir.file(std::string("in") + match.tool_input);
    // The files for the tool hold red first, so the pixels go through expected_rgba.
    const t_rgba pixels = expected_rgba(image);
    ASSERT_TRUE(std::string(match.tool_input) == ".png" ? write_png_rgba(pixels, input) : write_pam(pixels, input));
    const std::string theirs = dir.file(std::string("theirs") + match.extension);
    ASSERT_TRUE(run_quietly(decode_command(match.encoder, input, theirs)));
    EXPECT_EQ(read_file_bytes(ours), read_file_bytes(theirs));
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterAgainstTool, ::testing::ValuesIn(tool_matches),
                         [](const auto& info) { return std::string(info.param.name); });

// What the writers do with bytes that are not a JPEG, a side beyond the
// format and a full disk.
TEST(Writers, NamesWhyAPictureWasNotWritten)
{
    TempDir dir;
    t_image image;
    picture_to_image(photo_picture(picture_width, picture_height), image);
    // A Linux device that can be opened but answers each write with "no space left".
    platform::File full = platform::File::create("/dev/full");
    for (const t_write& write : {webp({}), avif({}), jxl({})}) {
        EXPECT_EQ(write(image, full), t_encode_status::write_failed);
        EXPECT_NE(full.error(), 0);
    }
    // Starts and ends like a JPEG but has no frame header, so no size can be read from it; the
    // expected answer is no_memory. Bytes that do not even start like a JPEG give encoder_failed.
    const t_bytes not_jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xD9};
    platform::File out = platform::File::create(dir.file("out.jxl"));
    EXPECT_EQ(jxl_recompress_jpeg(7, not_jpeg, out), t_encode_status::no_memory);
    EXPECT_EQ(jxl_recompress_jpeg(7, t_bytes{'G', 'I', 'F'}, out), t_encode_status::encoder_failed);
    // A frame header that promises 65000 x 65000 pixels is refused before the
    // library allocates for it; one of 65000 x 4 is taken.
    t_bytes jpeg = encode_jpeg(photo_picture(16, 8), t_encode_options{});
    // Starts behind the two bytes of the start marker.
    std::size_t frame = 2;
    // Walks from marker to marker up to the baseline frame header, 0xC0. A segment's length has
    // its high byte first and counts itself but not the marker, hence the 2 added: a length of 16
    // moves 18 bytes on. The loop relies on a baseline JPEG, as a progressive one has another
    // frame marker and the walk would not stop there.
    while (jpeg[frame + 1] != 0xC0)
        frame += 2 + (std::size_t{jpeg[frame + 2]} << 8 | jpeg[frame + 3]);
    const auto set_size = [&](unsigned width, unsigned height) {
        // Behind the marker (2 bytes), the length (2) and the sample precision (1) come the height
        // and then the width, high byte first. 65000 is stored as 0xFD, 0xE8.
        jpeg[frame + 5] = static_cast<std::uint8_t>(height >> 8);
        jpeg[frame + 6] = static_cast<std::uint8_t>(height);
        jpeg[frame + 7] = static_cast<std::uint8_t>(width >> 8);
        jpeg[frame + 8] = static_cast<std::uint8_t>(width);
    };
    set_size(65000, 65000);
    EXPECT_EQ(jxl_recompress_jpeg(7, jpeg, out), t_encode_status::no_memory);
    set_size(65000, 4);
    // Only the refusal for size is ruled out. The coded data still belongs to a 16 x 8 picture, so
    // whether the library accepts the file is left open.
    EXPECT_NE(jxl_recompress_jpeg(7, jpeg, out), t_encode_status::no_memory);

    t_image wide;
    // One pixel beyond the limit is refused and, below, the limit itself is accepted. A single row
    // keeps both pictures small.
    picture_to_image(photo_picture(webp_max_side + 1, 1), wide);
    EXPECT_EQ(webp_write({}, wide, {}, out), t_encode_status::too_large_for_format);
    t_image widest;
    picture_to_image(photo_picture(webp_max_side, 1), widest);
    // Method 0 is the encoder's fastest, enough where only the size matters.
    EXPECT_EQ(webp_write({.method = 0}, widest, {}, out), t_encode_status::ok);
}

// A JPEG recompressed comes back from djxl byte for byte, markers and all;
// without EXIF it is the very file cjxl makes of it.
TEST(Writers, JpegRecompressionGivesTheJpegBack)
{
    TempDir dir;
    t_encode_options baseline;
    // Of the three option sets this one alone has markers, which is what the test further down
    // uses to pass over the comparison with cjxl.
    baseline.markers = {{JPEG_APP0 + 1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}},
                        {JPEG_COM, {'h', 'e', 'l', 'l', 'o'}}};
    t_encode_options progressive;
    progressive.progressive = true;
    // One sampling factor for each component, so the colour parts keep the full resolution; the
    // gray set below has a single component and a single pair.
    progressive.sampling = {{1, 1}, {1, 1}, {1, 1}};
    t_encode_options gray;
    gray.input_space = JCS_GRAYSCALE;
    gray.file_space = JCS_GRAYSCALE;
    gray.sampling = {{1, 1}};
    int index = 0;
    for (const t_encode_options& options : {baseline, progressive, gray}) {
        SCOPED_TRACE(index);
        // The picture needs as many channels as the input space says: one for gray, three
        // otherwise.
        const t_bytes jpeg = encode_jpeg(
            photo_picture(picture_width, picture_height, options.input_space == JCS_GRAYSCALE ? 1 : 3), options);
        const std::string name = "in" + std::to_string(index++);
        const std::string ours = dir.file(name + ".jxl");
        platform::File out = platform::File::create(ours);
        ASSERT_EQ(jxl_recompress_jpeg(7, jpeg, out), t_encode_status::ok);
        // Closed before djxl opens it, so that the tool sees the whole file.
        ASSERT_TRUE(out.close());
        // The .jpg ending makes djxl rebuild the stored JPEG instead of writing pixels.
        ASSERT_TRUE(run_quietly("djxl " + quoted(ours) + " " + quoted(dir.file(name + "-back.jpg"))));
        EXPECT_EQ(read_file_bytes(dir.file(name + "-back.jpg")), jpeg);
        // With EXIF the library's Exif box is compressed a little otherwise
        // than cjxl's own.
        if (!options.markers.empty())
            continue;
        // Reached by the progressive and the gray JPEG.
        const std::string input = dir.write(name + ".jpg", jpeg);
        ASSERT_TRUE(run_quietly("cjxl " + quoted(input) + " " + quoted(dir.file(name + "-cjxl.jxl"))));
        EXPECT_EQ(read_file_bytes(ours), read_file_bytes(dir.file(name + "-cjxl.jxl")));
    }
}

// The kept ICC profile, EXIF and XMP as exiftool reads them from each
// format's own places for them.
TEST(Writers, CarryTheMetadataTheyAreGiven)
{
    t_kept_metadata metadata;
    // Little-endian TIFF, IFD0 of one entry: Orientation (SHORT) 6.
    metadata.exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li "
                            "xml:lang=\"x-default\">kelvane</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF>"
                            "</x:xmpmeta>";
    metadata.xmp.assign(xmp.begin(), xmp.end());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number icc_bytes = 0;
    // The first call, without a buffer, only reports the size; the second one fills the buffer
    // made from it.
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &icc_bytes));
    metadata.icc.resize(icc_bytes);
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, metadata.icc.data(), &icc_bytes));
    cmsCloseProfile(srgb);
    TempDir dir;
    t_image image;
    picture_to_image(photo_picture(picture_width, picture_height), image);
    struct t_case {
        const char* name;
        std::function<t_encode_status(platform::File&)> write;
        bool profile_box;  // JPEG XL holds the profile in its codestream, where exiftool does not look
    };
    // Read by the same tool from the bare profile, so the test does not depend on the wording
    // Little CMS gives it. The text keeps its newline, as the expected output below needs it.
    const std::string description =
        tool_output("exiftool -s3 -ProfileDescription " + quoted(dir.write("p.icc", metadata.icc)));
    // The functions capture by reference, so image and metadata have to outlive the table.
    const t_case cases[] = {
        {"out.webp", [&](platform::File& out) { return webp_write({}, image, metadata, out); }, true},
        {"out.avif", [&](platform::File& out) { return avif_write({}, image, metadata, out); }, true},
        {"out.jxl", [&](platform::File& out) { return jxl_write({}, image, metadata, out); }, false},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::File out = platform::File::create(dir.file(c.name));
        ASSERT_EQ(c.write(out), t_encode_status::ok);
        ASSERT_TRUE(out.close());
        // With -s3 exiftool prints bare values, one a line, in the order asked for, and with -n
        // the orientation stays the number 6 instead of a phrase. A tag it does not find gives no
        // line, so the JPEG XL file is expected to give two lines and the others three.
        EXPECT_EQ(tool_output("exiftool -n -s3 -EXIF:Orientation -XMP:Title -ICC_Profile:ProfileDescription " +
                              quoted(dir.file(c.name))),
                  "6\nkelvane\n" + (c.profile_box ? description : ""));
    }
}

}  // namespace

}  // namespace kelvane
