// A reader and in-place editor of the EXIF TIFF structure (the data after
// "Exif\0\0" in a JPEG APP1 segment, or a PNG eXIf chunk). Every offset and
// count is checked against the bytes at hand; a damaged structure reads as
// having no orientation and is never edited.
#pragma once

#include "records/image_extras.h"

#include <cstdint>
#include <optional>
#include <span>

namespace kelvane {

// IFD0's Orientation; upright when it is missing, out of range or damaged.
t_orientation exif_orientation(std::span<const std::uint8_t> tiff);

struct t_date_time {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;  // 1..31
    int hour = 0;  // 0..23
    int minute = 0;
    int second = 0;  // 0..60
};

// The Exif IFD's DateTimeOriginal ("YYYY:MM:DD HH:MM:SS"); nothing when it
// is missing, damaged, out of range or blank.
std::optional<t_date_time> exif_date_taken(std::span<const std::uint8_t> tiff);

struct t_exif_changes {
    std::optional<t_orientation> orientation;  // a new Orientation value, where the tag exists
    std::optional<std::uint32_t> width;  // new pixel dimensions, where the tags exist
    std::optional<std::uint32_t> height;
    bool drop_thumbnail = false;  // IFD1 unlinked and its thumbnail bytes cleared
    bool drop_gps = false;  // the GPS IFD unlinked from IFD0, its entries and values cleared
};

// Edits the structure in place (its size never changes: IFD0 loses the GPS
// link's entry and keeps its length, the freed 12 bytes cleared after its
// next-IFD link). False, with the bytes untouched, when the structure is
// damaged.
bool exif_edit(std::span<std::uint8_t> tiff, const t_exif_changes& changes);

}  // namespace kelvane
