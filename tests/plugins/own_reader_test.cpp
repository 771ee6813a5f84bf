// The program's own readers, pnm.spi, tga.spi and psd.spi, called as the
// host calls them on files written byte by byte: what each takes by its
// bytes, the reason each refusal gives (cut short, too large, a kind not
// read, broken runs), and what no tool here shows; and how the shipped
// readers hand their bitmaps over, in one block or in two.
#include "formats/kelvane_spi.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <optional>

namespace kelvane {

namespace {

// One shipped plug-in, loaded from the build's plug-in folder.
class Reader {
public:
    explicit Reader(const std::string& name)
    {
        handle_ = dlopen((std::string(KELVANE_SHIPPED_PLUGIN_DIR) + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle_, nullptr) << name << ": " << dlerror();
        if (!handle_)
            return;
        is_supported_ = reinterpret_cast<kelvane_spi_is_supported>(dlsym(handle_, "IsSupported"));
        get_picture_ = reinterpret_cast<kelvane_spi_get_picture>(dlsym(handle_, "GetPicture"));
        get_picture_ex_ = reinterpret_cast<kelvane_spi_get_picture_ex>(dlsym(handle_, "GetPictureEx"));
        get_picture_cost_ = reinterpret_cast<kelvane_spi_get_picture_cost>(dlsym(handle_, "GetPictureCost"));
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader()
    {
        if (handle_)
            dlclose(handle_);
    }

    bool takes(const std::string& bytes) const
    {
        std::vector<unsigned char> head(KELVANE_SPI_HEAD_BYTES);
        std::memcpy(head.data(), bytes.data(), std::min(bytes.size(), head.size()));
        return is_supported_ && is_supported_("", head.data()) != 0;
    }

    // GetPicture's result on the bytes; on success the header and the rows.
    int read(const std::string& bytes, kelvane_spi_bitmap_header* header = nullptr,
             std::vector<std::uint8_t>* bits = nullptr) const
    {
        if (!get_picture_)
            return KELVANE_SPI_NOT_IMPLEMENTED;
        const std::string path = dir_.write("picture", bytes);
        kelvane_spi_handle info = nullptr;
        kelvane_spi_handle rows = nullptr;
        const int result = get_picture_(path.c_str(), 0, 0, &info, &rows, nullptr, 0);
        if (result == KELVANE_SPI_OK) {
            kelvane_spi_bitmap_header read_header;
            std::memcpy(&read_header, info, sizeof read_header);
            if (header)
                *header = read_header;
            const std::size_t stride =
                (static_cast<std::size_t>(read_header.width) * read_header.bit_count + 31) / 32 * 4;
            if (bits)
                bits->assign(static_cast<std::uint8_t*>(rows),
                             static_cast<std::uint8_t*>(rows) + stride * static_cast<std::size_t>(read_header.height));
            std::free(info);
            std::free(rows);
        }
        return result;
    }

    // GetPictureEx's result on the file; on success the profile handed over
    // (empty for none).
    int read_profile(const std::string& path, std::string& profile) const
    {
        if (!get_picture_ex_)
            return KELVANE_SPI_NOT_IMPLEMENTED;
        kelvane_spi_picture picture{};
        picture.size = sizeof picture;
        const int result = get_picture_ex_(path.c_str(), 0, &picture, nullptr, 0);
        if (result != KELVANE_SPI_OK)
            return result;
        profile.clear();
        if (picture.colour.kind == KELVANE_SPI_COLOUR_ICC)
            profile.assign(static_cast<const char*>(picture.colour.icc), picture.colour.icc_bytes);
        std::free(picture.colour.icc);
        std::free(picture.bitmap_info);
        std::free(picture.bitmap);
        return result;
    }

    // The bitmap GetPictureEx hands over, offered one block or not: its
    // offset (0 for two blocks), whether a second handle came, the header,
    // and the rows' bytes; and whether GetPictureCost said one block.
    struct t_handed {
        int result = KELVANE_SPI_NOT_IMPLEMENTED;
        std::uint32_t offset = 0;
        bool second_handle = false;
        kelvane_spi_bitmap_header header{};
        std::vector<std::uint8_t> rows;
        bool cost_says_one_block = false;
    };
    t_handed hand_over(const std::string& path, bool one_block) const
    {
        t_handed handed;
        if (!get_picture_ex_ || !get_picture_cost_)
            return handed;
        kelvane_spi_cost cost{};
        cost.size = sizeof cost;
        if (get_picture_cost_(path.c_str(), 0, &cost) == KELVANE_SPI_OK)
            handed.cost_says_one_block = cost.one_block == 1;
        kelvane_spi_picture picture{};
        picture.size = sizeof picture;
        picture.accepts = one_block ? KELVANE_SPI_ACCEPTS_ONE_BLOCK : 0;
        handed.result = get_picture_ex_(path.c_str(), 0, &picture, nullptr, 0);
        if (handed.result != KELVANE_SPI_OK)
            return handed;
        handed.offset = picture.bitmap_offset;
        handed.second_handle = picture.bitmap != nullptr;
        std::memcpy(&handed.header, picture.bitmap_info, sizeof handed.header);
        const std::size_t bytes = (static_cast<std::size_t>(handed.header.width) * handed.header.bit_count + 31) / 32 *
                                  4 * static_cast<std::size_t>(handed.header.height);
        const auto* rows = static_cast<const std::uint8_t*>(picture.bitmap ? picture.bitmap : picture.bitmap_info) +
                           (picture.bitmap ? 0 : picture.bitmap_offset);
        handed.rows.assign(rows, rows + bytes);
        std::free(picture.colour.icc);
        std::free(picture.bitmap_info);
        std::free(picture.bitmap);
        return handed;
    }

private:
    void* handle_ = nullptr;
    kelvane_spi_is_supported is_supported_ = nullptr;
    kelvane_spi_get_picture get_picture_ = nullptr;
    kelvane_spi_get_picture_ex get_picture_ex_ = nullptr;
    kelvane_spi_get_picture_cost get_picture_cost_ = nullptr;
    TempDir dir_;
};

std::string big_endian(std::uint64_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

std::string little_endian(unsigned value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

// A TGA header: image type, width, height, pixel bits, descriptor; with a
// colour map of map_length 24-bit entries from map_first when map_length
// is not 0.
std::string tga(int type, unsigned width, unsigned height, int bits, int descriptor = 0, unsigned map_length = 0,
                unsigned map_first = 0)
{
    std::string out = {0, static_cast<char>(map_length ? 1 : 0), static_cast<char>(type)};
    out += little_endian(map_first) + little_endian(map_length) + static_cast<char>(map_length ? 24 : 0);
    out += std::string(4, '\0') + little_endian(width) + little_endian(height);
    out += {static_cast<char>(bits), static_cast<char>(descriptor)};
    return out + std::string(3 * map_length, '\x40');
}

// A PSD (version 1) or PSB (2) up to its compression field: no colour data
// and no resources, and a layer section holding only the layer count when
// one is given.
std::string psd(int version, int channels, std::uint32_t height, std::uint32_t width, int depth, int mode,
                int compression, std::optional<int> layer_count = std::nullopt, const std::string& resources = "")
{
    const int length_bytes = version == 2 ? 8 : 4;
    std::string out = "8BPS" + big_endian(version, 2) + std::string(6, '\0') + big_endian(channels, 2);
    out += big_endian(height, 4) + big_endian(width, 4) + big_endian(depth, 2) + big_endian(mode, 2);
    out += big_endian(0, 4) + big_endian(resources.size(), 4) + resources;
    if (layer_count)
        out += big_endian(length_bytes + 2, length_bytes) + big_endian(2, length_bytes) +
               big_endian(static_cast<std::uint16_t>(*layer_count), 2);
    else
        out += big_endian(0, length_bytes);
    return out + big_endian(compression, 2);
}

struct Refusal {
    const char* plugin;
    const char* name;
    std::string bytes;
    int result;
};

TEST(OwnReaders, RefuseHostileFilesWithTheirReason)
{
    const std::string huge_pam = "P7\nWIDTH 70000\nHEIGHT 70000\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
    const Refusal refusals[] = {
        {"pnm.spi", "raw rows cut short", "P6\n4 4\n255\n" + std::string(47, 'x'), KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "plain samples cut short", "P2\n3 1\n255\n1 2", KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "too large for the host", huge_pam + "xyz", KELVANE_SPI_NO_MEMORY},
        {"pnm.spi", "width beyond any number", "P5\n99999999999999999999 1\n255\nx", KELVANE_SPI_NO_MEMORY},
        // 3.6 gigabytes fit the host, but the file holds none of them: no
        // allocation is tried.
        {"pnm.spi", "large, and nothing there", "P5\n60000 60000\n255\nxyz", KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "sample above maxval", "P2\n2 1\n15\n3 16\n", KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "raw sample above maxval", "P5\n2 1\n200\n\x10\xC9", KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "maxval 0", "P5\n1 1\n0\nx", KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "maxval above 65535", "P5\n1 1\n65536\nxx", KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "width 0", "P6\n0 4\n255\nxxx", KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "plain bit not 0 or 1", "P1\n2 1\n0 2\n", KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "PAM without ENDHDR", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nxyz", KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "PAM without HEIGHT", "P7\nWIDTH 1\nDEPTH 1\nMAXVAL 255\nENDHDR\nx", KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "PAM of fewer samples than its type",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\nxyz", KELVANE_SPI_BROKEN_DATA},
        {"pnm.spi", "PAM of a type not read", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\nwxyz",
         KELVANE_SPI_UNKNOWN_FORMAT},
        {"tga.spi", "pixels cut short", tga(2, 4, 4, 24) + std::string(47, 'x'), KELVANE_SPI_BROKEN_DATA},
        {"tga.spi", "colour map cut short", tga(1, 1, 1, 8, 0, 4).substr(0, 25), KELVANE_SPI_BROKEN_DATA},
        {"tga.spi", "too large for the host", tga(2, 65535, 65535, 32, 8) + "xxxx", KELVANE_SPI_NO_MEMORY},
        // A packet of 128 raw pixels with the data of one.
        {"tga.spi", "run-length packet past the end", tga(10, 2, 1, 24) + "\x7F" + "abc", KELVANE_SPI_BROKEN_DATA},
        {"tga.spi", "run-length data too short for the picture", tga(10, 1000, 1000, 24) + "\xFF" + "abc",
         KELVANE_SPI_BROKEN_DATA},
        {"tga.spi", "index outside the colour map", tga(1, 2, 1, 8, 0, 4, 10) + "\x0A\x0E", KELVANE_SPI_BROKEN_DATA},
        {"tga.spi", "pixel size not read", tga(2, 1, 1, 12) + "xx", KELVANE_SPI_UNKNOWN_FORMAT},
        {"psd.spi", "raw planes cut short", psd(1, 3, 2, 2, 8, 3, 0) + std::string(11, 'x'), KELVANE_SPI_BROKEN_DATA},
        {"psd.spi", "row counts cut short", psd(1, 3, 2, 2, 8, 3, 1) + std::string(11, '\0'), KELVANE_SPI_BROKEN_DATA},
        // One row of two bytes whose run makes three.
        {"psd.spi", "PackBits run past its row", psd(1, 1, 1, 2, 8, 1, 1) + big_endian(2, 2) + "\xFE" + "a",
         KELVANE_SPI_BROKEN_DATA},
        {"psd.spi", "PackBits row ending early", psd(1, 1, 1, 3, 8, 1, 1) + big_endian(2, 2) + "\xFF" + "a",
         KELVANE_SPI_BROKEN_DATA},
        // 100000 pixels need runs of at least 1564 bytes.
        {"psd.spi", "PackBits row count below any row", psd(1, 1, 1, 100000, 8, 1, 1) + big_endian(4, 2) + "abcd",
         KELVANE_SPI_BROKEN_DATA},
        {"psd.spi", "PackBits counts beyond the file",
         psd(1, 1, 2, 2, 8, 1, 1) + big_endian(2, 2) + big_endian(9, 2) +
             "\x01"
             "ab",
         KELVANE_SPI_BROKEN_DATA},
        {"psd.spi", "too large for the host", psd(2, 3, 300000, 300000, 8, 3, 0) + "xyz", KELVANE_SPI_NO_MEMORY},
        {"psd.spi", "fewer channels than CMYK has", psd(1, 3, 1, 1, 8, 4, 0) + "xyz", KELVANE_SPI_BROKEN_DATA},
        {"psd.spi", "ZIP compression", psd(1, 1, 1, 1, 8, 1, 2) + "xyz", KELVANE_SPI_UNKNOWN_FORMAT},
        {"psd.spi", "indexed without its palette", psd(1, 1, 1, 1, 8, 2, 0) + "x", KELVANE_SPI_BROKEN_DATA},
        {"psd.spi", "cut inside the header", psd(1, 3, 1, 1, 8, 3, 0).substr(0, 20), KELVANE_SPI_BROKEN_DATA},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(std::string(refusal.plugin) + ": " + refusal.name);
        Reader reader(refusal.plugin);
        EXPECT_EQ(reader.read(refusal.bytes), refusal.result);
    }
}

struct Recognition {
    const char* plugin;
    const char* name;
    std::string head;
    bool taken;
};

// Each reader takes its files by their first bytes alone, and passes on
// what it does not read.
TEST(OwnReaders, TakeTheirFilesByTheirBytes)
{
    const Recognition cases[] = {
        {"pnm.spi", "raw PPM", "P6\n4 4\n255\n", true},
        {"pnm.spi", "plain PBM after a comment", "P1\n# made by hand\n4 4\n", true},
        {"pnm.spi", "PAM", "P7\nWIDTH 1\n", true},
        {"pnm.spi", "text that starts with P6", "P6 is a key on this keyboard", false},
        {"pnm.spi", "P8", "P8\n4 4\n255\n", false},
        {"tga.spi", "true colour", tga(2, 4, 4, 24), true},
        {"tga.spi", "gray, run-length encoded, top down", tga(11, 4, 4, 8, 0x20), true},
        {"tga.spi", "colour-mapped", tga(1, 4, 4, 8, 0, 16), true},
        {"tga.spi", "alpha bits beyond the pixel", tga(2, 4, 4, 24, 8), false},
        {"tga.spi", "interleaved", tga(2, 4, 4, 24, 0x40), false},
        {"tga.spi", "no colour map for indexes", tga(1, 4, 4, 8), false},
        {"tga.spi", "width 0", tga(2, 0, 4, 24), false},
        {"tga.spi", "text", "Hello, this is not a picture at all.", false},
        {"psd.spi", "RGB", psd(1, 3, 4, 4, 8, 3, 1), true},
        {"psd.spi", "16-bit CMYK PSB", psd(2, 4, 4, 4, 16, 4, 0), true},
        {"psd.spi", "32-bit", psd(1, 3, 4, 4, 32, 3, 0), false},
        {"psd.spi", "Lab", psd(1, 3, 4, 4, 8, 9, 0), false},
        {"psd.spi", "version 3", psd(3, 3, 4, 4, 8, 3, 0), false},
        {"psd.spi", "height 0", psd(1, 3, 0, 4, 8, 3, 0), false},
    };
    for (const Recognition& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + ": " + c.name);
        Reader reader(c.plugin);
        EXPECT_EQ(reader.takes(c.head), c.taken);
    }
}

// A document with transparency stores its merged colours blended onto
// white; the reader takes them off it. Clear pixels keep what is stored.
TEST(OwnReaders, PsdColoursWithAlphaComeOffTheWhite)
{
    // Two pixels, planes red, green, blue, alpha: (255, 128, 128) at alpha
    // 128, half red on white; (10, 20, 30) clear.
    const std::string file =
        psd(1, 4, 1, 2, 8, 3, 0, -1) + "\xFF\x0A" + "\x80\x14" + "\x80\x1E" + std::string("\x80\x00", 2);
    Reader reader("psd.spi");
    kelvane_spi_bitmap_header header{};
    std::vector<std::uint8_t> bits;
    ASSERT_EQ(reader.read(file, &header, &bits), KELVANE_SPI_OK);
    EXPECT_EQ(header.bit_count, 32);
    EXPECT_EQ(header.compression, static_cast<std::uint32_t>(KELVANE_SPI_ALPHA_BITFIELDS));
    // (128 + 128 - 255) x 255 / 128 to the nearest is 2.
    EXPECT_EQ(bits, (std::vector<std::uint8_t>{2, 2, 255, 128, 30, 20, 10, 0}));
}

// An image resource: its id, name and data, each padded to an even count.
std::string resource(int id, const std::string& name, const std::string& data)
{
    std::string out = "8BIM" + big_endian(id, 2) + static_cast<char>(name.size()) + name;
    if (name.size() % 2 == 0)
        out += '\0';
    out += big_endian(data.size(), 4) + data;
    return data.size() % 2 ? out + '\0' : out;
}

struct ProfileCase {
    const char* name;
    std::string make;  // shell commands making {file}, or empty
    std::string bytes;  // else the file
    std::string profile;  // the profile handed over, empty for none
};

// The ICC profile among a PSD's resources is handed over through
// GetPictureEx with gray and RGB pictures; a CMYK picture, RGB by the time
// it is handed over, goes without its profile.
TEST(OwnReaders, PsdHandsOverItsProfile)
{
    TempDir dir;
    const std::string profiles = "/usr/share/color/icc/ghostscript/";
    const std::string rgb_profile = read_all(profiles + "a98.icc");
    const std::string gray_profile = read_all(profiles + "default_gray.icc");
    ASSERT_FALSE(rgb_profile.empty() || gray_profile.empty()) << "libgs-common is not installed";
    const std::string picture = "convert-im6.q16 -size 6x4 gradient:red-blue ";
    const std::string two_gray_pixels = std::string("\x10\x20", 2);
    const ProfileCase cases[] = {
        {"RGB", picture + "-profile " + profiles + "a98.icc PSD:{file}", "", rgb_profile},
        {"gray", picture + "-colorspace Gray -profile " + profiles + "default_gray.icc PSD:{file}", "", gray_profile},
        {"CMYK", picture + "-colorspace CMYK -profile " + profiles + "default_cmyk.icc PSD:{file}", "", ""},
        {"without one", picture + "PSD:{file}", "", ""},
        // Names and data of odd and even lengths before the profile.
        {"after other resources", "",
         psd(1, 1, 1, 2, 8, 1, 0, std::nullopt,
             resource(1005, "", "abc") + resource(1000, "a", "wxyz") + resource(1039, "icc", "PROFILE")) +
             two_gray_pixels,
         "PROFILE"},
        {"longer than the resources", "",
         psd(1, 1, 1, 2, 8, 1, 0, std::nullopt, resource(1039, "", "PROFILE").substr(0, 15)) + two_gray_pixels, ""},
    };
    Reader reader("psd.spi");
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(std::string(c.name) + ".psd");
        if (c.make.empty())
            dir.write(std::string(c.name) + ".psd", c.bytes);
        else
            run_tool(c.make.substr(0, c.make.find("{file}")) + quoted(file));
        std::string profile = "not read";
        EXPECT_EQ(reader.read_profile(file, profile), KELVANE_SPI_OK);
        EXPECT_EQ(profile, c.profile);
    }
}

// Offered one block, the readers that keep it hand a picture without alpha
// over in one block, the rows right after the header and its palette, no
// second handle, and say so in their cost; not offered, they hand over two
// blocks of the same rows, as every reader always has.
TEST(OwnReaders, ReadersHandTheirBitmapOverInOneBlockWhenOffered)
{
    TempDir dir;
    write_ppm(dir.file("source.ppm"), source_picture(61, 37));
    const std::string ppm = quoted(dir.file("source.ppm"));
    run_tool("convert-im6.q16 " + ppm + " " + quoted(dir.file("source.png")));
    const std::string png = quoted(dir.file("source.png"));
    struct t_case {
        const char* reader;
        const char* file;
        std::string make;
        std::uint32_t offset;  // the header, and the palette of 8 bits
    };
    const t_case cases[] = {
        {"heif.spi", "photo.heic", "heif-enc -q 90 " + png + " -o ", 40},
        {"jxl.spi", "photo.jxl", "cjxl --quiet -d 1 " + png + " ", 40},
        {"webp.spi", "photo.webp", "cwebp -quiet -q 80 " + png + " -o ", 40},
        {"psd.spi", "photo.psd", "convert-im6.q16 " + ppm + " PSD:", 40},
        {"psd.spi", "gray.psd", "convert-im6.q16 " + ppm + " -colorspace Gray PSD:", 40 + 1024},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = dir.file(c.file);
        run_tool(c.make + quoted(file) + " > /dev/null");
        const Reader reader(c.reader);
        const Reader::t_handed one = reader.hand_over(file, true);
        const Reader::t_handed two = reader.hand_over(file, false);
        ASSERT_EQ(one.result, KELVANE_SPI_OK);
        ASSERT_EQ(two.result, KELVANE_SPI_OK);
        EXPECT_TRUE(one.cost_says_one_block);
        EXPECT_EQ(one.offset, c.offset);
        EXPECT_FALSE(one.second_handle);
        EXPECT_EQ(two.offset, 0u);
        EXPECT_TRUE(two.second_handle);
        EXPECT_EQ(one.header.bit_count, two.header.bit_count);
        EXPECT_EQ(one.rows, two.rows);
    }
}

}  // namespace

}  // namespace kelvane
