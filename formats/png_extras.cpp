// eXIf holds the TIFF structure itself; iCCP a profile name of 1 to 79
// bytes, a zero, compression method 0 and the zlib stream of the profile;
// tRNS up to 256 palette alphas (colour type 3) or one 16-bit sample value
// per channel (types 0 and 2). Chunks of other lengths or types are ignored.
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
