// Loading through plug-ins: which plug-in is asked, the head bytes and the
// offset it is given, and which returned bitmaps become the image.
#include "formats/kelvane_spi.h"
#include "formats/spi.h"
#include "records/image_budget.h"
#include "tests/formats/spi_fixture.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/processor_share_for.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kelvane {

namespace {

class SpiLoad : public ::testing::Test {
protected:
    bool load(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        // Loading uses the last scan, as a run does.
        folder.scan();
        bool loaded = spi_load(image, folder.plugins, folder.dir.write(name, bytes)).status == t_spi_status::ok;
        if (loaded)
            record_loaded_image(image);
        return loaded;
    }

    PluginFolder folder;
    t_image image;
};

TEST_F(SpiLoad, ReadsThroughTheAcceptingPlugin)
{
    folder.add("pic");
    // The probe is opened before the load and lives to the end of the test; the log is read after
    // the loader has finished with its own copy of the library.
    HeldProbe kvx(folder.add("kvx_reader"));
    ASSERT_TRUE(load("photo.kvx", kvx_file(5, 3, 7)));
    auto bmp = make_bmp24(5, 3, 7);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.bit_count, 24);
    EXPECT_EQ(image.pixels, image.header + 40);
    // The image starts at the information header, so the 14 bytes of the BMP file header are left
    // out of the comparison.
    EXPECT_EQ(image_bytes(image), std::vector<std::uint8_t>(bmp.begin() + 14, bmp.end()));
    // Flag 0, both handles preset to none, callback data 0.
    EXPECT_EQ(kvx.log(), "supported photo.kvx\ninfo 0 0\npicture 0 0 null null 0\n");
}

TEST_F(SpiLoad, DataAfterA128BytePrefixAreReadAtOffset128)
{
    HeldProbe kvx(folder.add("kvx_reader"));
    // Filler that the reader does not recognise: it declines the head at offset 0 and accepts the
    // one at 128, which is why the log has two "supported" lines before the offset 128 appears.
    auto bytes = std::vector<std::uint8_t>(128, 'P');
    auto picture = kvx_file(2, 2, 1);
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    ASSERT_TRUE(load("prefixed.kvx", bytes));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(kvx.log(), "supported prefixed.kvx\nsupported prefixed.kvx\ninfo 128 0\npicture 128 0 null null 0\n");
}

TEST_F(SpiLoad, HeadBytesAreZeroAfterTheEndOfTheFile)
{
    for (std::size_t size : {std::size_t{1000}, std::size_t{2175}, std::size_t{3000}}) {
        PluginFolder each;
        HeldProbe kvx(each.add("kvx_reader"));
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i % 251 + 1);
        each.scan();
        EXPECT_EQ(spi_load(image, each.plugins, each.dir.write("noise.bin", bytes)).status, t_spi_status::no_plugin);
        ASSERT_EQ(kvx.head_count(), 2);
        for (int call = 0; call < 2; ++call) {
            std::vector<std::uint8_t> expected(2048);
            for (std::size_t i = 0; i < expected.size() && call * 128 + i < size; ++i)
                expected[i] = bytes[call * 128 + i];
            EXPECT_EQ(kvx.head(call), expected) << size << " bytes, call " << call;
        }
    }
}

TEST_F(SpiLoad, TheFirstAcceptingPluginIsTheOnlyOneTried)
{
    // "failing" accepts everything and then fails; "kvx_reader" comes later.
    HeldProbe failing(folder.add("failing", "a_failing.spi"));
    // Sorts after a_failing.spi, so it would be next in turn if the search went on after the
    // failure.
    HeldProbe kvx(folder.add("kvx_reader"));
    EXPECT_FALSE(load("photo.kvx", kvx_file(2, 2, 0)));
    EXPECT_EQ(failing.log(), "supported photo.kvx\ninfo 0\npicture 0\n");
    // An empty log means that the reader was not even asked whether it supports the file.
    EXPECT_EQ(kvx.log(), "");
    EXPECT_EQ(image.header, nullptr);
}

// A plug-in that says why it cannot read the file gives the user that
// reason; any other failure names the plug-in.
TEST_F(SpiLoad, ThePluginsReasonReachesTheUser)
{
    folder.add("refusing");
    folder.scan();
    struct t_case {
        int result;
        failure_reason reason;
    };
    for (const t_case& c :
         {t_case{KELVANE_SPI_UNKNOWN_FORMAT, failure_reason::unknown_format},
          t_case{KELVANE_SPI_BROKEN_DATA, failure_reason::damaged_data},
          t_case{KELVANE_SPI_NO_MEMORY, failure_reason::too_large},
          t_case{KELVANE_SPI_READ_ERROR, failure_reason::unreadable_file},
          t_case{KELVANE_SPI_NOT_IMPLEMENTED, failure_reason::plugin_failed},
          t_case{KELVANE_SPI_STOPPED, failure_reason::plugin_failed}, t_case{5, failure_reason::plugin_failed}}) {
        SCOPED_TRACE(c.result);
        const std::vector<std::uint8_t> file{static_cast<std::uint8_t>(static_cast<signed char>(c.result)), 0};
        const t_spi_outcome outcome = spi_load(image, folder.plugins, folder.dir.write("photo.kvr", file));
        EXPECT_EQ(failure_of(outcome).reason, c.reason);
        EXPECT_EQ(outcome.plugin, "refusing.spi");
        EXPECT_EQ(image.header, nullptr);
    }
}

TEST_F(SpiLoad, OtherPluginKindsAreNeverAsked)
{
    HeldProbe archive(folder.add("archive"));
    HeldProbe no_info(folder.add("no_plugin_info"));
    EXPECT_FALSE(load("photo.kvx", kvx_file(2, 2, 0)));
    // The same file now loads, which shows that the first refusal came from the kinds of plug-in
    // present and not from the file.
    folder.add("kvx_reader");
    EXPECT_TRUE(load("photo.kvx", kvx_file(2, 2, 0)));
    EXPECT_EQ(archive.log(), "");
    EXPECT_EQ(no_info.log(), "");
}

TEST_F(SpiLoad, NoFileNoFolderNoLoad)
{
    HeldProbe kvx(folder.add("kvx_reader"));
    folder.scan();
    EXPECT_EQ(spi_load(image, folder.plugins, folder.dir.file("missing.kvx")).status, t_spi_status::no_plugin);
    auto path = folder.dir.write("photo.kvx", kvx_file(2, 2, 0));
    folder.plugins.folder = folder.dir.file("elsewhere");
    EXPECT_EQ(spi_load(image, folder.plugins, path).status, t_spi_status::no_plugin);
    EXPECT_EQ(kvx.log(), "");
}

TEST_F(SpiLoad, OnlyTheFirstHundredPluginsAreAsked)
{
    // Folder order: 99 or 100 copies of a plug-in that accepts nothing, then
    // the reader.
    for (int copies : {99, 100}) {
        PluginFolder each;
        for (int i = 0; i < copies; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%03d.spi", i);
            each.add("pic", name);
        }
        each.add("kvx_reader", "q.spi");
        each.scan();
        bool loaded =
            spi_load(image, each.plugins, each.dir.write("photo.kvx", kvx_file(1, 1, 0))).status == t_spi_status::ok;
        EXPECT_EQ(loaded, copies == 99) << copies;
        release_image(image);
    }
}

// The two blocks go unchanged through raw_file to the plug-in, which hands them back as its
// result; an empty one stands for a null handle.
struct BitmapCase {
    const char* what;
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> bits;
    bool loads;
};

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives 3, 10, 17 and so on, modulo 256. As 7 is odd, the values repeat only after 256 bytes, so
// shifted or swapped bytes show up in a comparison.
std::vector<std::uint8_t> patterned(std::size_t bytes)
{
    std::vector<std::uint8_t> result(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        result[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return result;
}

TEST_F(SpiLoad, ReturnedBitmapsAreCheckedBeforeTheyAreCopied)
{
    // The sizes follow from rows padded to 4 bytes and palettes of 4-byte entries. For "8 bits", 5
    // pixels pad to 8 bytes, times 3 rows is 24, and 256 entries take 1024. For "rows cut short",
    // 40 * 3 * 10 = 1200 bytes are needed and 64 are missing.
    const BitmapCase cases[] = {
        {"1 bit", bitmap_header(9, 2, 1) + patterned(8), patterned(8), true},
        {"4 bits", bitmap_header(3, 2, 4) + patterned(64), patterned(8), true},
        {"8 bits", bitmap_header(5, 3, 8) + patterned(1024), patterned(24), true},
        {"24 bits, blocks larger than needed", bitmap_header(2, 2, 24) + patterned(9), patterned(40), true},
        {"16 bits", bitmap_header(2, 2, 16), patterned(8), false},
        {"32 bits", bitmap_header(2, 2, 32), patterned(16), false},
        {"2 bits", bitmap_header(2, 2, 2) + patterned(16), patterned(8), false},
        {"top-down", bitmap_header(2, -2, 24), patterned(16), false},
        {"run-length", bitmap_header(4, 2, 8, 1) + patterned(1024), patterned(16), false},
        {"bit fields", bitmap_header(2, 2, 24, 3), patterned(16), false},
        {"width 0", bitmap_header(0, 2, 24), patterned(16), false},
        {"height 0", bitmap_header(2, 0, 24), patterned(16), false},
        {"above the allocator's cap", bitmap_header(0x7FFFFFFF, 1, 24), patterned(16), false},
        {"no bitmap information", {}, patterned(16), false},
        {"no bitmap", bitmap_header(2, 2, 24), {}, false},
        // Short by more than the C library's rounding of block sizes, so that
        // the refusal does not depend on running under AddressSanitizer.
        {"header cut short", std::vector<std::uint8_t>(8, 40), patterned(16), false},
        {"palette cut short", bitmap_header(2, 2, 8) + patterned(960), patterned(8), false},
        {"rows cut short", bitmap_header(40, 10, 24), patterned(1200 - 64), false},
    };
    folder.add("raw_bitmap");
    for (const auto& c : cases) {
        bool loaded = load("picture.raw", raw_file(c.info, c.bits));
        ASSERT_EQ(loaded, c.loads) << c.what;
        if (loaded) {
            // Only the header and the palette are expected from the first block. In the 24-bit
            // case the 9 bytes after the header must not reach the image.
            const std::size_t prefix = 40 + palette_bytes(image.bit_count);
            auto expected = std::vector<std::uint8_t>(c.info.begin(), c.info.begin() + prefix) + c.bits;
            // Drops surplus pixel bytes: 2 x 2 at 24 bits needs 8 * 2 = 16 of the 40 supplied.
            expected.resize(image_bytes(image).size());
            EXPECT_EQ(image_bytes(image), expected) << c.what;
        } else {
            EXPECT_EQ(image.header, nullptr) << c.what;
        }
        // The fixture's one image serves all cases, so each must leave it released for the next.
        release_image(image);
    }
}

std::vector<std::uint8_t> le32(std::initializer_list<std::uint32_t> words)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    return bytes;
}

std::vector<std::uint8_t> le16(std::initializer_list<std::uint16_t> samples)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t sample : samples) {
        bytes.push_back(static_cast<std::uint8_t>(sample));
        bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
    return bytes;
}

// A file for the raw_picture plug-in (GetPictureEx only): the two bitmap
// blocks, and an ICC block of its own size with the length claimed for it;
// or, with an offset, the bitmap in one block with that offset, and with
// two handles a copy of the rows beside it.
std::vector<std::uint8_t> raw_picture_file(const std::vector<std::uint8_t>& info, const std::vector<std::uint8_t>& bits,
                                           const std::vector<std::uint8_t>& icc, std::uint32_t icc_claimed,
                                           std::uint32_t offset = 0, std::uint32_t handles = 1)
{
    std::vector<std::uint8_t> bytes = {'R', 'A', 'W', '2'};
    bytes = bytes + le32({static_cast<std::uint32_t>(info.size()), static_cast<std::uint32_t>(bits.size()),
                          static_cast<std::uint32_t>(icc.size()), icc_claimed, offset, handles});
    return bytes + info + bits + icc;
}

// 16-bit samples only when the host offered them (for a conversion), cut
// to 8 bits rounding when there is no profile to convert from; the colour's
// profile kept, or dropped when its block is smaller than claimed.
TEST_F(SpiLoad, PicturesWithColourAndDeepSamples)
{
    const auto deep = bitmap_header(2, 1, 48, KELVANE_SPI_DEEP_SAMPLES);
    // 0x0080 and 0x0081 sit on either side of half a level of 0; 0x7F7F and
    // 0x8080 on either side of 127.5.
    const auto samples = le16({0x0000, 0x0080, 0x0081, 0xFFFF, 0x7F7F, 0x8080});
    const std::vector<std::uint8_t> profile(200, 7);
    struct t_case {
        const char* what;
        std::vector<std::uint8_t> file;
        bool offered;  // the host takes 16-bit samples
        bool loads;
        std::vector<std::uint8_t> pixels;  // the first row's bytes
        std::size_t icc_bytes;
    };
    const t_case cases[] = {
        {"48 bits, cut", raw_picture_file(deep, samples, {}, 0), true, true, {0, 0, 1, 255, 127, 128}, 0},
        {"48 bits not offered", raw_picture_file(deep, samples, {}, 0), false, false, {}, 0},
        {"64 bits, alpha dropped",
         raw_picture_file(bitmap_header(1, 1, 64, KELVANE_SPI_DEEP_SAMPLES), le16({0xFFFF, 0, 0x8080, 0}), {}, 0),
         true,
         true,
         {255, 0, 128},
         0},
        {"48 bits, rows cut short",
         raw_picture_file(bitmap_header(40, 2, 48, KELVANE_SPI_DEEP_SAMPLES), samples, {}, 0),
         true,
         false,
         {},
         0},
        {"48 bits, other compression", raw_picture_file(bitmap_header(2, 1, 48), samples, {}, 0), true, false, {}, 0},
        {"24 bits with a profile",
         raw_picture_file(bitmap_header(1, 1, 24), {1, 2, 3, 0}, profile, 200),
         false,
         true,
         {1, 2, 3},
         200},
        {"a profile longer than its block",
         raw_picture_file(bitmap_header(1, 1, 24), {1, 2, 3, 0}, profile, 400),
         false,
         true,
         {1, 2, 3},
         0},
    };
    folder.add("raw_picture");
    folder.scan();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t_load_options options;
        options.use_profiles = c.offered;
        const bool loaded = spi_load(image, folder.plugins, folder.dir.write("picture.rw2", c.file), options).status ==
                            t_spi_status::ok;
        ASSERT_EQ(loaded, c.loads);
        if (loaded) {
            record_loaded_image(image);
            EXPECT_EQ(image.bit_count, 24);
            EXPECT_EQ(std::vector<std::uint8_t>(image.pixels, image.pixels + c.pixels.size()), c.pixels);
            EXPECT_EQ(image.extras.icc.size(), c.icc_bytes);
        }
        release_image(image);
    }
}

// The processors a reading may keep busy: its own and the idle ones, which
// it holds while the plug-in reads and gives back after.
TEST_F(SpiLoad, APluginIsGivenItsOwnProcessorAndTheIdleOnes)
{
    const ProcessorShareFor share(4);
    HeldProbe probe(folder.add("raw_picture"));
    folder.scan();
    const std::string path =
        folder.dir.write("picture.rw2", raw_picture_file(bitmap_header(1, 1, 24), {1, 2, 3, 0}, {}, 0));
    std::vector<std::unique_ptr<platform::ProcessorClaim>> files;
    std::string expected;
    // One file converting (this thread's), then two and four at once.
    for (const int busy : {1, 2, 4}) {
        while (static_cast<int>(files.size()) < busy)
            files.push_back(std::make_unique<platform::ProcessorClaim>());
        ASSERT_EQ(spi_load(image, folder.plugins, path).status, t_spi_status::ok);
        release_image(image);
        expected += "threads " + std::to_string(4 - busy + 1) + "\n";
        EXPECT_EQ(platform::ProcessorLoan().count(), 4 - busy) << "the idle ones are given back";
    }
    EXPECT_EQ(probe.log(), expected);
}

// A bitmap handed over in one block becomes the image as it is, its rows
// where the plug-in put them (a copy would put them right after the
// palette), and is charged as the image block; one that breaks the layout
// is refused (and freed, which the leak checker sees).
TEST_F(SpiLoad, ABitmapInOneBlockIsKeptAsTheImage)
{
    const auto masks = le32({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
    const auto gap = std::vector<std::uint8_t>(8, 0xEE);
    enum class t_kept { as_it_is, converted, refused };
    struct t_case {
        const char* what;
        std::vector<std::uint8_t> info;  // header, palette or masks, any gap
        std::vector<std::uint8_t> bits;
        std::uint32_t offset;
        std::uint32_t handles;
        t_kept kept;
    };
    const t_case cases[] = {
        {"24 bits", bitmap_header(2, 2, 24), patterned(16), 40, 1, t_kept::as_it_is},
        {"24 bits after a gap", bitmap_header(2, 2, 24) + gap, patterned(16), 48, 1, t_kept::as_it_is},
        {"8 bits", bitmap_header(5, 3, 8) + patterned(1024), patterned(24), 1064, 1, t_kept::as_it_is},
        {"1 bit", bitmap_header(9, 2, 1) + patterned(8), patterned(8), 48, 1, t_kept::as_it_is},
        {"rows inside the palette", bitmap_header(5, 3, 8) + patterned(1024), patterned(24), 552, 1, t_kept::refused},
        {"rows inside the header", bitmap_header(2, 2, 24), patterned(16), 20, 1, t_kept::refused},
        {"offset past the block's end", bitmap_header(2, 2, 24), patterned(16), 4096, 1, t_kept::refused},
        {"rows cut short", bitmap_header(40, 10, 24), patterned(1200 - 64), 40, 1, t_kept::refused},
        {"a second block beside the offset", bitmap_header(2, 2, 24), patterned(16), 40, 2, t_kept::refused},
        {"32 bits with alpha", bitmap_header(3, 2, 32, 6) + masks, patterned(24), 56, 1, t_kept::converted},
        {"rows over the masks", bitmap_header(3, 2, 32, 6) + masks, patterned(24), 40, 1, t_kept::refused},
    };
    folder.add("raw_picture");
    folder.scan();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t_image_budget budget(std::uint64_t{1} << 30);
        std::uint64_t charged = 0;
        bool loaded = false;
        {
            t_budget_claim claim(budget);
            loaded =
                spi_load(image, folder.plugins,
                         folder.dir.write("picture.rw2", raw_picture_file(c.info, c.bits, {}, 0, c.offset, c.handles)))
                    .status == t_spi_status::ok;
            charged = claim.charged();
        }
        ASSERT_EQ(loaded, c.kept != t_kept::refused);
        if (!loaded) {
            EXPECT_EQ(image.header, nullptr);
            continue;
        }
        record_loaded_image(image);
        const std::uint64_t rows = row_stride(image.width, image.bit_count) * static_cast<std::uint64_t>(image.height);
        if (c.kept == t_kept::converted) {
            // Converted into an image block of its own, as from two blocks.
            EXPECT_EQ(image.bit_count, 24);
            EXPECT_EQ(image.pixels - image.header, bitmap_header_size);
            EXPECT_EQ(std::vector<std::uint8_t>(image.pixels, image.pixels + 3),
                      std::vector<std::uint8_t>(c.bits.begin(), c.bits.begin() + 3));
        } else {
            EXPECT_EQ(image.pixels - image.header, static_cast<std::ptrdiff_t>(c.offset));
            auto expected = std::vector<std::uint8_t>(c.info.begin(), c.info.begin() + bitmap_header_size +
                                                                          palette_bytes(image.bit_count)) +
                            c.bits;
            expected.resize(image_bytes(image).size());
            EXPECT_EQ(image_bytes(image), expected);
            // Without a cost told ahead, the first image block charges the
            // budget three times over: this one.
            EXPECT_GE(charged, image_blocks_per_file * (c.offset + rows));
            EXPECT_LE(charged, image_blocks_per_file * (c.offset + rows + 64));
        }
        release_image(image);
    }
}

TEST_F(SpiLoad, AlphaBitmapsAreCompositedOrLoseTheirAlpha)
{
    const auto masks = le32({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> info;
        std::size_t bits;
        bool loads;
    };
    const Case cases[] = {
        {"blue, green, red, alpha", bitmap_header(3, 2, 32, 6) + masks, 24, true},
        {"masks in another order", bitmap_header(3, 2, 32, 6) + le32({0xFF, 0xFF00, 0xFF0000, 0xFF000000}), 24, false},
        {"no masks", bitmap_header(3, 2, 32, 6), 24, false},
        {"alpha layout at 24 bits", bitmap_header(3, 2, 24, 6) + masks, 24, false},
        {"rows cut short", bitmap_header(40, 10, 32, 6) + masks, 1600 - 64, false},
    };
    folder.add("raw_bitmap");
    for (const auto& c : cases) {
        const auto bits = patterned(c.bits);
        ASSERT_EQ(load("alpha.raw", raw_file(c.info, bits)), c.loads) << c.what;
        if (!c.loads) {
            EXPECT_EQ(image.header, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(image.bit_count, 24) << c.what;
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        // Rows of 9 bytes padded to 12: each pixel's first three bytes.
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 3; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_EQ(image.pixels[row * 12 + x * 3 + channel], bits[row * 12 + x * 4 + channel])
                        << c.what << " row " << row << " x " << x;
        release_image(image);
    }

    // With a background the colours are composited onto it, per channel:
    // blue 0x30, green 0x20, red 0x10.
    folder.scan();
    const std::vector<std::uint8_t> pixel = {200, 100, 0, 128, 255, 255, 255, 0, 9, 9, 9, 255, 0, 0, 0, 0};
    ASSERT_EQ(spi_load(image, folder.plugins,
                       folder.dir.write("alpha.raw", raw_file(bitmap_header(3, 1, 32, 6) + masks, pixel)),
                       t_load_options{.background = 0x102030, .preview = {}})
                  .status,
              t_spi_status::ok);
    record_loaded_image(image);
    // (c × a + b × (255 − a)) / 255, truncated.
    const std::vector<std::uint8_t> expected = {(200 * 128 + 0x30 * 127) / 255,
                                                (100 * 128 + 0x20 * 127) / 255,
                                                (0 * 128 + 0x10 * 127) / 255,
                                                0x30,
                                                0x20,
                                                0x10,
                                                9,
                                                9,
                                                9};
    EXPECT_EQ(std::vector<std::uint8_t>(image.pixels, image.pixels + 9), expected);
}

}  // namespace

}  // namespace kelvane
