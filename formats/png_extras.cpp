// eXIf holds the TIFF structure itself; iCCP a profile name of 1 to 79
// bytes, a zero, compression method 0 and the zlib stream of the profile;
// tRNS up to 256 palette alphas (colour type 3) or one 16-bit sample value
// per channel (types 0 and 2); iTXt "XML:com.adobe.xmp" the XMP packet (a
// zero, the compression flag and method, language and translated keyword
// each ended by a zero, then the text, deflated when the flag is 1); tEXt
// "Raw profile type iptc" the IPTC records in hexadecimal. Chunks of other
// lengths or types are ignored.
#include "formats/exif.h"
#include "formats/png_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kelvane {

namespace {

// Beyond these the chunk is left out: no photo's EXIF or profile is so big.
constexpr std::uint32_t max_kept_chunk = 16u << 20;
constexpr std::uint64_t max_profile = 64u << 20;

// The chunk's data, or nothing when its CRC fails or it is cut short.
std::vector<std::uint8_t> read_data(platform::File& file, std::uint32_t length, const char* type)
{
    auto at = file.position();
    auto size = file.size();
    if (length > max_kept_chunk || !at || !size || *at + length + 4 > *size)
        return {};
    std::vector<std::uint8_t> data(length);
    if (!png_read_chunk_data(file, length, type, data.data(), data.size()))
        return {};
    return data;
}

std::vector<std::uint8_t> inflate_profile(const std::uint8_t* data, std::size_t length)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = const_cast<Bytef*>(data);  // zlib's interface has no const
    stream.avail_in = static_cast<uInt>(length);
    std::vector<std::uint8_t> profile;
    int result = Z_OK;
    while (result == Z_OK && profile.size() < max_profile) {
        const std::size_t done = profile.size();
        profile.resize(done + (64u << 10));
        stream.next_out = profile.data() + done;
        stream.avail_out = 64u << 10;
        result = inflate(&stream, Z_NO_FLUSH);
        profile.resize(profile.size() - stream.avail_out);
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return {};
    return profile;
}

int hex_digit(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "\n", a name, "\n", the length in decimal after spaces, "\n", then
// the bytes in hexadecimal with white space between; nothing unless the
// name is "iptc" and the length is right.
std::vector<std::uint8_t> iptc_from_text(std::span<const std::uint8_t> text)
{
    static constexpr std::string_view head = "\niptc\n";
    if (text.size() < head.size() || std::memcmp(text.data(), head.data(), head.size()) != 0)
        return {};
    std::size_t at = head.size();
    while (at < text.size() && text[at] == ' ')
        ++at;
    std::uint64_t length = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && length <= text.size(); ++at)
        length = length * 10 + (text[at] - '0');
    if (length > text.size() / 2)
        return {};
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (; at < text.size(); ++at) {
        const int digit = hex_digit(text[at]);
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (bytes.size() != length)
        return {};
    return bytes;
}

}  // namespace

void png_read_exif(t_png_reader& r, platform::File& file, std::uint32_t length)
{
    r.extras.exif = read_data(file, length, "eXIf");
    r.extras.orientation = exif_orientation(r.extras.exif);
}

void png_read_profile(t_png_reader& r, platform::File& file, std::uint32_t length)
{
    std::vector<std::uint8_t> data = read_data(file, length, "iCCP");
    const auto name_end =
        std::find(data.begin(), data.begin() + std::min<std::ptrdiff_t>(80, std::ssize(data)), std::uint8_t{0});
    if (name_end == data.begin() || name_end == data.end() || name_end - data.begin() > 79)
        return;
    const auto method = name_end + 1;
    if (method == data.end() || *method != 0)
        return;
    const std::size_t start = static_cast<std::size_t>(method + 1 - data.begin());
    r.extras.icc = inflate_profile(data.data() + start, data.size() - start);
}

void png_read_text(t_png_reader& r, platform::File& file, std::uint32_t length, bool international)
{
    static constexpr std::string_view xmp_keyword = "XML:com.adobe.xmp";
    static constexpr std::string_view iptc_keyword = "Raw profile type iptc";
    std::vector<std::uint8_t> data = read_data(file, length, international ? "iTXt" : "tEXt");
    const auto keyword_end = std::find(data.begin(), data.end(), std::uint8_t{0});
    const std::string_view keyword(reinterpret_cast<const char*>(data.data()),
                                   static_cast<std::size_t>(keyword_end - data.begin()));
    if (keyword_end == data.end())
        return;
    if (international && keyword == xmp_keyword && r.extras.xmp.empty()) {
        // Flag, method, then two texts each ended by a zero.
        auto at = keyword_end + 1;
        if (data.end() - at < 2)
            return;
        const bool deflated = at[0] == 1;
        at += 2;
        for (int text = 0; text < 2; ++text) {
            at = std::find(at, data.end(), std::uint8_t{0});
            if (at == data.end())
                return;
            ++at;
        }
        const std::size_t start = static_cast<std::size_t>(at - data.begin());
        r.extras.xmp = deflated ? inflate_profile(data.data() + start, data.size() - start)
                                : std::vector<std::uint8_t>(at, data.end());
    } else if (!international && keyword == iptc_keyword && r.extras.iptc.empty()) {
        r.extras.iptc = iptc_from_text(std::span<const std::uint8_t>(data).subspan(keyword.size() + 1));
    }
}

void png_read_transparency(t_png_reader& r, platform::File& file, std::uint32_t length)
{
    std::uint8_t data[256];
    if (length > sizeof data || !png_read_chunk_data(file, length, "tRNS", data, length))
        return;
    if (r.color_type == 3) {
        r.transparency_entries = length;
        std::memcpy(r.palette_alpha, data, length);
    } else if ((r.color_type == 0 && length == 2) || (r.color_type == 2 && length == 6)) {
        r.transparency_entries = length / 2;
        for (std::uint32_t i = 0; i < length / 2; ++i)
            r.transparent_key[i] = static_cast<std::uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
    } else {
        return;
    }
    r.transparency_seen = true;
}

}  // namespace kelvane
