/*
 * Builds the inputs of the photo tests in memory and reads results back for comparison. A small
 * TIFF writer appends to a byte vector and patches offsets once the target's place is known;
 * make_exif and write_tiff both rest on it, so their vectors must start at the structure's first
 * byte. The profile makers build ICC profiles with LittleCMS and return them as bytes, which
 * icc_markers can split over JPEG markers or write_tiff can embed. convert_one and load_one choose
 * the plan from the session first, so a test must have its settings in place before calling them.
 */
#include "tests/photos/photo_fixture.h"

#include "run/run.h"
#include "run/plan.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace kelvane {

namespace {

// A TIFF writer for the tests: entries sorted by tag, values of more than
// four bytes after the IFDs.
class t_tiff_writer {
public:
    // The byte order is fixed for the writer's life and must agree with the II or MM mark the
    // caller puts at the start.
    explicit t_tiff_writer(bool little) : little_(little) {}

    // The tag 0x0112 is written as 12 01 in little-endian order and as 01 12 in big-endian; bits
    // above the low 16 are dropped.
    void u16(t_bytes& out, std::uint32_t v) const
    {
        if (little_) {
            out.push_back(v & 0xFF);
            out.push_back((v >> 8) & 0xFF);
        } else {
            out.push_back((v >> 8) & 0xFF);
            out.push_back(v & 0xFF);
        }
    }
    void u32(t_bytes& out, std::uint32_t v) const
    {
        // The shift runs 0, 8, 16, 24 for little-endian and 24, 16, 8, 0 for big-endian, so 8
        // becomes 08 00 00 00 or 00 00 00 08.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * (little_ ? i : 3 - i))));
    }
    // Overwrites four bytes that must already exist; it never grows the vector. Used for offsets
    // written as 0 before their target had a place.
    void put_u32(t_bytes& out, std::size_t at, std::uint32_t v) const
    {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (little_ ? i : 3 - i)));
    }

    struct t_entry {
        std::uint16_t tag, type;
        // Counts values, not bytes: three 16-bit numbers have count 3 and six bytes of data.
        std::uint32_t count;
        t_bytes data;  // the value bytes in file order
    };

    // One value: type 3 is a 16-bit SHORT, and any other type is written as 32 bits, which suits
    // the LONG type 4 used here.
    t_entry number(std::uint16_t tag, std::uint16_t type, std::uint32_t value) const
    {
        t_entry e{tag, type, 1, {}};
        if (type == 3)
            u16(e.data, value);
        else
            u32(e.data, value);
        return e;
    }
    // Type 2 is ASCII, whose count includes the closing zero: "Model K1" has 8 characters and
    // count 9.
    t_entry text(std::uint16_t tag, const std::string& s) const
    {
        t_entry e{tag, 2, static_cast<std::uint32_t>(s.size() + 1), t_bytes(s.begin(), s.end())};
        e.data.push_back(0);
        return e;
    }

    // Appends an IFD at the end of out; returns the offset of its next link.
    // Values longer than 4 bytes go right after it. link_entries: entries
    // whose value is patched later (returns their value offsets).
    std::size_t ifd(t_bytes& out, const std::vector<t_entry>& entries,
                    std::vector<std::size_t>* value_at = nullptr) const
    {
        // Offsets count from the start of out, so nothing may stand before the TIFF header in it;
        // exif_payload adds its prefix afterwards for this reason.
        const std::size_t start = out.size();
        // Where the long values will start: after the 2-byte entry count, 12 bytes an entry and
        // the 4-byte link. An IFD of 4 entries at offset 8 has them from 8 + 2 + 48 + 4 = 62.
        std::size_t extra = start + 2 + 12 * entries.size() + 4;
        u16(out, static_cast<std::uint32_t>(entries.size()));
        t_bytes tail;
        for (const t_entry& e : entries) {
            u16(out, e.tag);
            u16(out, e.type);
            u32(out, e.count);
            // Notes a position for every entry, in entry order, so the caller can index the list
            // by the entry's place.
            if (value_at)
                value_at->push_back(out.size());
            if (e.data.size() <= 4) {
                // A short value sits in the field itself, at its front, with zeros after it: a
                // big-endian SHORT 6 becomes 00 06 00 00.
                t_bytes v = e.data;
                v.resize(4, 0);
                out.insert(out.end(), v.begin(), v.end());
            } else {
                u32(out, static_cast<std::uint32_t>(extra + tail.size()));
                tail.insert(tail.end(), e.data.begin(), e.data.end());
                // Keeps the next value at an even offset, as TIFF asks. The padding byte is not
                // part of the entry's count.
                if (tail.size() % 2)
                    tail.push_back(0);
            }
        }
        const std::size_t link = out.size();
        // A link of 0 ends the chain of IFDs. make_exif overwrites it when a thumbnail IFD
        // follows.
        u32(out, 0);
        out.insert(out.end(), tail.begin(), tail.end());
        return link;
    }

private:
    bool little_;
};

// Lets unique_ptr close a LittleCMS profile, whose handle is a plain void pointer.
struct t_profile_closer {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using t_profile = std::unique_ptr<void, t_profile_closer>;

}  // namespace

t_bytes make_exif(const t_exif_spec& spec)
{
    t_tiff_writer w(spec.little_endian);
    t_bytes out;
    if (spec.little_endian) {
        out.push_back('I');
        out.push_back('I');
    } else {
        out.push_back('M');
        out.push_back('M');
    }
    w.u16(out, 42);
    w.u32(out, 8);
    // ifd writes entries in the order given, so the list must be built with rising tags, and the
    // Exif link has to stay last for values.back() below.
    std::vector<t_tiff_writer::t_entry> ifd0 = {w.text(0x010F, "Kelvane Test Camera"), w.text(0x0110, "Model K1")};
    if (spec.orientation)
        ifd0.push_back(w.number(0x0112, 3, static_cast<std::uint32_t>(spec.orientation)));
    ifd0.push_back(w.number(0x8769, 4, 0));  // patched below
    std::vector<std::size_t> values;
    const std::size_t link0 = w.ifd(out, ifd0, &values);
    // The Exif IFD is appended next, so the present size is its offset. With an orientation the
    // long values start at 62, take 20 and 9 + 1 bytes, and the Exif IFD begins at 92.
    w.put_u32(out, values.back(), static_cast<std::uint32_t>(out.size()));
    std::vector<t_tiff_writer::t_entry> exif = {w.text(0x9003, "2026:12:20 10:11:12")};
    if (spec.width)
        exif.push_back(w.number(0xA002, 4, spec.width));
    if (spec.height)
        exif.push_back(w.number(0xA003, 4, spec.height));
    w.ifd(out, exif);
    if (spec.thumbnail) {
        t_encode_options options;
        const t_bytes thumbnail = encode_jpeg(photo_picture(16, 16), options);
        // Must come before IFD1 is appended, while the size is still the place where it will
        // start.
        w.put_u32(out, link0, static_cast<std::uint32_t>(out.size()));
        std::vector<std::size_t> thumb_values;
        w.ifd(out,
              {w.number(0x0103, 3, 6), w.number(0x0201, 4, 0),
               w.number(0x0202, 4, static_cast<std::uint32_t>(thumbnail.size()))},
              &thumb_values);
        // Index 1 is the entry 0x0201, the thumbnail's offset; the JPEG bytes follow directly, so
        // the size now is that offset.
        w.put_u32(out, thumb_values[1], static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), thumbnail.begin(), thumbnail.end());
    }
    return out;
}

t_bytes exif_payload(const t_bytes& tiff)
{
    t_bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return payload;
}

namespace {

t_bytes saved(void* profile)
{
    cmsUInt32Number size = 0;
    // With no buffer LittleCMS reports just the size; the second call fills a buffer of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    t_bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

// Called for each node of the table. The last argument is the transform passed to
// cmsStageSampleCLut16bit, and returning TRUE lets the sampling go on.
int sample_to_lab(const cmsUInt16Number in[], cmsUInt16Number out[], void* transform)
{
    cmsDoTransform(transform, in, out, 1);
    return TRUE;
}

}  // namespace

t_bytes make_rgb_profile(t_test_space space, const char* described_as)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries;
    const char* name = "";
    cmsToneCurve* curve = nullptr;
    if (space == t_test_space::adobe_rgb) {
        primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
        name = "Kelvane test Adobe RGB (1998) compatible";
    } else if (space == t_test_space::display_p3) {
        primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
        // Type 4 takes gamma, a, b, c and d: (aX + b) to the power gamma from d upwards, cX below
        // it. An input of 1 gives 1, and 0.04 gives 0.04 / 12.92, about 0.0031.
        const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
        name = "Kelvane test Display P3";
    } else if (space == t_test_space::srgb) {
        primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
        name = "Kelvane test, plain primaries";
    } else {
        // The same primaries as srgb; the two spaces differ in their curve alone.
        primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        curve = cmsBuildGamma(nullptr, 1.0);
        name = "Kelvane test linear light";
    }
    // Changes the description only, so a test can give a profile a name that does not match its
    // colours.
    if (described_as)
        name = described_as;
    // The three channels share one curve object, so it is freed once, after the profile has taken
    // its copies.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    t_profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", name);
    // Replaces the description cmsCreateRGBProfile gave the profile. The tag keeps its own copy,
    // so the original is freed here.
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return saved(profile.get());
}

t_bytes make_table_rgb_profile()
{
    const t_bytes adobe_bytes = make_rgb_profile(t_test_space::adobe_rgb);
    t_profile adobe(cmsOpenProfileFromMem(adobe_bytes.data(), static_cast<cmsUInt32Number>(adobe_bytes.size())));
    t_profile lab(cmsCreateLab4Profile(nullptr));
    // The 16-bit formats on both sides match the values sample_to_lab receives and returns.
    cmsHTRANSFORM to_lab = cmsCreateTransform(adobe.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_16,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    // 17 grid points in each of three inputs make 17 × 17 × 17 = 4913 nodes with three outputs
    // each. The table starts without values and the sampling fills it.
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLut16bit(table, sample_to_lab, to_lab, 0);
    // The sampler uses the transform, so it can go only after the table is filled.
    cmsDeleteTransform(to_lab);
    // A table of version 4 sits between two sets of curves, here the identity.
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    // The pipeline owns the stages put into it, the table included, so cmsPipelineFree below
    // releases them all.
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    t_profile profile(cmsCreateProfilePlaceholder(nullptr));
    // Set before the table is written, because LittleCMS chooses the tag's type by the profile's
    // version.
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigInputClass);
    cmsSetColorSpace(profile.get(), cmsSigRgbData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Kelvane test Adobe RGB as a table");
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return saved(profile.get());
}

t_bytes cmyk_profile()
{
    const std::string path = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    t_bytes bytes = read_file_bytes(path);
    // A missing file marks the test as failed but does not stop it; the caller then gets empty
    // bytes.
    EXPECT_FALSE(bytes.empty()) << path << " is missing: scripts/install-deps.sh installs libgs-common";
    return bytes;
}

std::vector<t_marker> icc_markers(const t_bytes& profile, std::size_t chunk_bytes)
{
    // Rounds up: 1000 bytes in chunks of 400 make 3 markers of 400, 400 and 200. An empty profile
    // makes none. chunk_bytes must not be 0, and the count must fit in one byte, so at most 255.
    const std::size_t count = (profile.size() + chunk_bytes - 1) / chunk_bytes;
    std::vector<t_marker> markers;
    for (std::size_t i = 0; i < count; ++i) {
        t_marker marker{JPEG_APP0 + 2, {}};
        const char tag[] = "ICC_PROFILE";
        // sizeof counts the closing zero, which belongs to the signature. With the two numbers
        // after it the header is 14 bytes, so a JPEG segment has room for chunks of up to 65519
        // bytes.
        marker.data.assign(tag, tag + sizeof tag);
        // Chunks are numbered from 1, not 0.
        marker.data.push_back(static_cast<std::uint8_t>(i + 1));
        marker.data.push_back(static_cast<std::uint8_t>(count));
        const auto from = profile.begin() + static_cast<std::ptrdiff_t>(i * chunk_bytes);
        const auto to = profile.begin() + static_cast<std::ptrdiff_t>(std::min(profile.size(), (i + 1) * chunk_bytes));
        marker.data.insert(marker.data.end(), from, to);
        markers.push_back(std::move(marker));
    }
    return markers;
}

void write_tiff(const std::string& path, int width, int height, int samples, const t_bytes& pixels,
                const t_bytes& profile, int bits_per_sample)
{
    // Little-endian, which is why 16-bit pixels must come in that order: they are copied as they
    // are.
    t_tiff_writer w(true);
    t_bytes out = {'I', 'I'};
    w.u16(out, 42);
    w.u32(out, 0);  // IFD offset, patched
    const std::size_t pixel_at = out.size();
    out.insert(out.end(), pixels.begin(), pixels.end());
    const std::size_t profile_at = out.size();
    out.insert(out.end(), profile.begin(), profile.end());
    if (out.size() % 2)
        out.push_back(0);
    // The IFD goes last, after the pixels at 8 and the profile. A 2 × 2 RGB picture of 8 bits
    // without a profile takes 12 bytes, so the IFD starts at 20.
    w.put_u32(out, 4, static_cast<std::uint32_t>(out.size()));
    // Built by hand because number() holds a single value and this entry needs one for each
    // sample.
    t_tiff_writer::t_entry bits{258, 3, static_cast<std::uint32_t>(samples), {}};
    for (int i = 0; i < samples; ++i)
        w.u16(bits.data, static_cast<std::uint32_t>(bits_per_sample));
    // The tags must rise. Rows per strip (278) equals the height, so the whole picture is one
    // strip and one offset is enough.
    std::vector<t_tiff_writer::t_entry> entries = {
        w.number(256, 4, static_cast<std::uint32_t>(width)),
        w.number(257, 4, static_cast<std::uint32_t>(height)),
        bits,
        w.number(259, 3, 1),
        w.number(262, 3, samples == 4 ? 5 : 2),
        w.number(273, 4, static_cast<std::uint32_t>(pixel_at)),
        w.number(277, 3, static_cast<std::uint32_t>(samples)),
        w.number(278, 4, static_cast<std::uint32_t>(height)),
        w.number(279, 4, static_cast<std::uint32_t>(pixels.size())),
        w.number(284, 3, 1),
    };
    if (samples == 4)
        entries.push_back(w.number(332, 3, 1));  // InkSet CMYK
    if (!profile.empty()) {
        // The count is the full profile size while data holds just the offset. ifd looks at the
        // length of data, so it writes these four bytes into the field unchanged.
        t_tiff_writer::t_entry icc{34675, 7, static_cast<std::uint32_t>(profile.size()), {}};
        w.u32(icc.data, static_cast<std::uint32_t>(profile_at));
        entries.push_back(icc);
    }
    // The ICC entry holds its offset already: written as a 4-byte value.
    w.ifd(out, entries);
    // The temporary stream closes at the end of the statement, so the file is complete when a tool
    // opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

bool run_tool(const std::string& command)
{
    // The command goes through the shell, so callers quote their paths; its output is discarded
    // and a status other than 0 counts as failure.
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(status, 0) << "failed: " << command
                         << " (scripts/install-deps.sh installs liblcms2-utils, imagemagick, libimage-exiftool-perl)";
    return status == 0;
}

t_bytes read_rgb(const std::string& path, int& width, int& height)
{
    // On failure the caller gets zero sizes and no samples. The size is fetched by a separate
    // command because the raw rgb output has no header.
    width = height = 0;
    const std::string size_file = path + ".size";
    if (!run_tool("convert '" + path + "' -format '%w %h' 'info:" + size_file + "'") ||
        !run_tool("convert '" + path + "' -depth 8 'rgb:" + path + ".rgb'"))
        return {};
    std::ifstream(size_file) >> width >> height;
    return read_file_bytes(path + ".rgb");
}

t_failure convert_one(TestSession& t, const std::string& input, const std::string& output)
{
    choose_plan(t.session);
    // An output left by an earlier conversion is replaced, not renamed around.
    std::filesystem::remove(output);
    // convert_file gets a local copy of the path, so the caller's string stays as it was.
    std::string output_path = output;
    return convert_file(t.session.conversion(), input, output_path);
}

// The loaded picture is left in t.image, where the tests read it.
t_failure load_one(TestSession& t, const std::string& path)
{
    choose_plan(t.session);
    return load_image_file(t.session.conversion(), path);
}

t_rgb pixel_rgb(const t_image& image, int x, int y)
{
    const std::uint64_t stride = row_stride(image.width, image.bit_count);
    // Rows are stored bottom-up: in a picture 32 high, y = 0 is stored row 31.
    const std::uint8_t* row = image.pixels + stride * static_cast<std::uint64_t>(image.height - 1 - y);
    int index = 0;
    switch (image.bit_count) {
    // Pixels are stored blue, green, red, and the palette's 4-byte entries below have the same
    // order.
    case 24: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case 8: index = row[x]; break;
    // Two pixels share a byte, the left one in the high half: x = 5 is the low half of byte 2.
    case 4: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15; break;
    // Any other depth is read as 1 bit, leftmost pixel in the highest bit: x = 10 is byte 1
    // shifted right by 5.
    default: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    }
    const std::uint8_t* entry = image.palette + 4 * index;
    return {entry[2], entry[1], entry[0]};
}

}  // namespace kelvane
