// An ICC profile too large for one marker is cut into chunks, each headed
// "ICC_PROFILE\0", its sequence number (from 1) and the chunk count. The
// profile is whole only when every number from 1 to the count appears once
// and every chunk gives the same count.
#include "formats/jpeg_extras.h"

#include "formats/exif.h"

#include <cstring>
#include <vector>

namespace kelvane {

namespace {

constexpr unsigned int max_marker_bytes = 0xFFFF;
constexpr char exif_tag[] = "Exif\0";  // then one pad byte
constexpr std::size_t exif_head = 6;
constexpr char icc_tag[] = "ICC_PROFILE";  // with its zero: 12 bytes
constexpr std::size_t icc_head = 14;
constexpr char xmp_tag[] = "http://ns.adobe.com/xap/1.0/";  // with its zero: 29 bytes
constexpr char photoshop_tag[] = "Photoshop 3.0";  // with its zero: 14 bytes

bool starts_with(const jpeg_saved_marker_ptr marker, const char* tag, std::size_t length)
{
    return marker->data_length >= length && std::memcmp(marker->data, tag, length) == 0;
}

std::vector<std::uint8_t> assemble_profile(j_decompress_ptr decompressor)
{
    std::vector<jpeg_saved_marker_ptr> chunks;
    int count = 0;
    for (jpeg_saved_marker_ptr marker = decompressor->marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 2 || !starts_with(marker, icc_tag, sizeof icc_tag) ||
            marker->data_length < icc_head)
            continue;
        const int number = marker->data[12];
        const int total = marker->data[13];
        if (total == 0 || number == 0 || number > total || (count != 0 && total != count))
            return {};
        count = total;
        chunks.resize(static_cast<std::size_t>(count));
        if (chunks[static_cast<std::size_t>(number - 1)])
            return {};
        chunks[static_cast<std::size_t>(number - 1)] = marker;
    }
    std::vector<std::uint8_t> profile;
    for (jpeg_saved_marker_ptr chunk : chunks) {
        if (!chunk)
            return {};
        profile.insert(profile.end(), chunk->data + icc_head, chunk->data + chunk->data_length);
    }
    return profile;
}

std::uint32_t be32(const std::uint8_t* at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

// The IPTC resource (0x0404) of Photoshop's image resources: "8BIM", the
// 16-bit id, a name (a length byte and its characters, padded to an even
// length), the 32-bit size and the data, padded to an even length.
std::vector<std::uint8_t> iptc_resource(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    while (size - at >= 8 && std::memcmp(data + at, "8BIM", 4) == 0) {
        const unsigned id = unsigned{data[at + 4]} << 8 | data[at + 5];
        std::size_t name = at + 6;
        const std::size_t name_bytes = (1 + std::size_t{data[name]} + 1) / 2 * 2;
        if (name_bytes > size - name || size - name - name_bytes < 4)
            return {};
        const std::size_t length_at = name + name_bytes;
        const std::uint32_t length = be32(data + length_at);
        const std::size_t start = length_at + 4;
        if (length > size - start)
            return {};
        if (id == 0x0404)
            return {data + start, data + start + length};
        at = start + length + length % 2;
        if (at > size)
            return {};
    }
    return {};
}

}  // namespace

void jpeg_keep_extras_markers(j_decompress_ptr decompressor)
{
    jpeg_save_markers(decompressor, JPEG_APP0 + 1, max_marker_bytes);
    jpeg_save_markers(decompressor, JPEG_APP0 + 2, max_marker_bytes);
    jpeg_save_markers(decompressor, JPEG_APP0 + 13, max_marker_bytes);
}

t_image_extras jpeg_extras(j_decompress_ptr decompressor)
{
    t_image_extras extras;
    bool exif_seen = false;
    for (jpeg_saved_marker_ptr marker = decompressor->marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && !exif_seen && starts_with(marker, exif_tag, sizeof exif_tag - 1) &&
            marker->data_length > exif_head) {
            extras.exif.assign(marker->data + exif_head, marker->data + marker->data_length);
            extras.orientation = exif_orientation(extras.exif);
            exif_seen = true;
        } else if (marker->marker == JPEG_APP0 + 1 && extras.xmp.empty() &&
                   starts_with(marker, xmp_tag, sizeof xmp_tag)) {
            extras.xmp.assign(marker->data + sizeof xmp_tag, marker->data + marker->data_length);
        } else if (marker->marker == JPEG_APP0 + 13 && extras.iptc.empty() &&
                   starts_with(marker, photoshop_tag, sizeof photoshop_tag)) {
            extras.iptc =
                iptc_resource(marker->data + sizeof photoshop_tag, marker->data_length - sizeof photoshop_tag);
        }
    }
    extras.icc = assemble_profile(decompressor);
    return extras;
}

}  // namespace kelvane
