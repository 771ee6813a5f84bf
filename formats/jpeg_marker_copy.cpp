#include "formats/jpeg_lossless.h"

#include <cstring>

namespace kelvane {

namespace {

constexpr unsigned int max_saved_marker_bytes = 0xFFFF;

bool starts_with(const jpeg_saved_marker_ptr marker, const char* tag, unsigned int length)
{
    return marker->data_length >= length && std::memcmp(marker->data, tag, length) == 0;
}

// The library writes these itself, from the parameters it copied.
bool written_by_library(const jpeg_saved_marker_ptr marker, j_compress_ptr destination)
{
    if (marker->marker == JPEG_APP0 && destination->write_JFIF_header)
        return starts_with(marker, "JFIF", 5);  // the tag and its zero
    if (marker->marker == JPEG_APP0 + 14 && destination->write_Adobe_marker)
        return starts_with(marker, "Adobe", 5);
    return false;
}

}  // namespace

void jcopy_markers_setup(j_decompress_ptr source, JCOPY_OPTION option)
{
    if (option == JCOPYOPT_NONE)
        return;
    jpeg_save_markers(source, JPEG_COM, max_saved_marker_bytes);
    if (option == JCOPYOPT_ALL)
        for (int n = 0; n < 16; ++n)
            jpeg_save_markers(source, JPEG_APP0 + n, max_saved_marker_bytes);
}

void jcopy_markers_execute(j_decompress_ptr source, j_compress_ptr destination, JCOPY_OPTION option)
{
    // More may have been kept than the option copies (an EXIF read for its
    // orientation).
    for (jpeg_saved_marker_ptr marker = source->marker_list; marker; marker = marker->next) {
        const bool copied = option == JCOPYOPT_ALL || (option == JCOPYOPT_COMMENTS && marker->marker == JPEG_COM);
        if (copied && !written_by_library(marker, destination))
            jpeg_write_marker(destination, marker->marker, marker->data, marker->data_length);
    }
}

}  // namespace kelvane
