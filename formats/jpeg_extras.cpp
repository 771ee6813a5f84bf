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

}  // namespace

void jpeg_keep_extras_markers(j_decompress_ptr decompressor)
{
    jpeg_save_markers(decompressor, JPEG_APP0 + 1, max_marker_bytes);
    jpeg_save_markers(decompressor, JPEG_APP0 + 2, max_marker_bytes);
}

t_image_extras jpeg_extras(j_decompress_ptr decompressor)
{
    t_image_extras extras;
    for (jpeg_saved_marker_ptr marker = decompressor->marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && starts_with(marker, exif_tag, sizeof exif_tag - 1) &&
            marker->data_length > exif_head) {
            extras.exif.assign(marker->data + exif_head, marker->data + marker->data_length);
            extras.orientation = exif_orientation(extras.exif);
            break;
        }
    }
    extras.icc = assemble_profile(decompressor);
    return extras;
}

}  // namespace kelvane
