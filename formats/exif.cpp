// The TIFF structure: a byte-order mark ("II" little-endian, "MM"
// big-endian), 42, and the offset of IFD0. An IFD is a 16-bit entry count,
// 12-byte entries (tag, type, count, value or offset) and the offset of the
// next IFD. Only IFD0, the Exif IFD it points to and IFD1 (the thumbnail's)
// are visited, so a structure whose links loop cannot make the reader loop.
#include "formats/exif.h"

#include <algorithm>
#include <vector>

namespace kelvane {

namespace {

constexpr std::uint16_t tag_image_width = 0x0100;
constexpr std::uint16_t tag_image_length = 0x0101;
constexpr std::uint16_t tag_orientation = 0x0112;
constexpr std::uint16_t tag_thumbnail_offset = 0x0201;
constexpr std::uint16_t tag_thumbnail_length = 0x0202;
constexpr std::uint16_t tag_exif_ifd = 0x8769;
constexpr std::uint16_t tag_gps_ifd = 0x8825;
constexpr std::uint16_t tag_pixel_x = 0xA002;
constexpr std::uint16_t tag_pixel_y = 0xA003;
constexpr std::uint16_t tag_date_time_original = 0x9003;

constexpr std::uint16_t type_ascii = 2;
constexpr std::uint16_t type_short = 3;
constexpr std::uint16_t type_long = 4;
constexpr std::uint64_t entry_bytes = 12;

class t_tiff {
public:
    explicit t_tiff(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The byte order and IFD0's offset; false when the header is damaged.
    bool open()
    {
        if (bytes_.size() < 8)
            return false;
        if (bytes_[0] == 'I' && bytes_[1] == 'I')
            little_ = true;
        else if (bytes_[0] == 'M' && bytes_[1] == 'M')
            little_ = false;
        else
            return false;
        return u16(2) == 42 && ifd_fits(u32(4));
    }

    std::uint32_t first_ifd() const { return u32(4); }

    bool ifd_fits(std::uint64_t at) const
    {
        if (at < 8 || at + 2 > bytes_.size())
            return false;
        return at + 2 + entry_bytes * u16(at) + 4 <= bytes_.size();
    }

    std::uint16_t entry_count(std::uint64_t ifd) const { return u16(ifd); }
    std::uint64_t entry(std::uint64_t ifd, std::uint16_t index) const { return ifd + 2 + entry_bytes * index; }
    std::uint64_t next_link(std::uint64_t ifd) const { return entry(ifd, entry_count(ifd)); }

    std::uint16_t tag(std::uint64_t entry) const { return u16(entry); }
    std::uint16_t type(std::uint64_t entry) const { return u16(entry + 2); }
    std::uint32_t count(std::uint64_t entry) const { return u32(entry + 4); }

    // A single SHORT or LONG held in the entry itself.
    std::optional<std::uint32_t> single_number(std::uint64_t entry) const
    {
        if (count(entry) != 1)
            return std::nullopt;
        if (type(entry) == type_short)
            return u16(entry + 8);
        if (type(entry) == type_long)
            return u32(entry + 8);
        return std::nullopt;
    }

    // The entry with the tag in the IFD, or nothing.
    std::optional<std::uint64_t> find(std::uint64_t ifd, std::uint16_t wanted) const
    {
        for (std::uint16_t i = 0; i < entry_count(ifd); ++i)
            if (tag(entry(ifd, i)) == wanted)
                return entry(ifd, i);
        return std::nullopt;
    }

    // The single number of the tag's entry in the IFD, or nothing.
    std::optional<std::uint32_t> find_number(std::uint64_t ifd, std::uint16_t wanted) const
    {
        const std::optional<std::uint64_t> at = find(ifd, wanted);
        return at ? single_number(*at) : std::nullopt;
    }

    std::uint16_t u16(std::uint64_t at) const
    {
        const std::uint8_t* p = bytes_.data() + at;
        return static_cast<std::uint16_t>(little_ ? p[0] | p[1] << 8 : p[0] << 8 | p[1]);
    }
    std::uint32_t u32(std::uint64_t at) const
    {
        const std::uint8_t* p = bytes_.data() + at;
        return little_ ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                             std::uint32_t{p[3]} << 24
                       : std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
                             std::uint32_t{p[3]};
    }
    bool little() const { return little_; }
    std::uint64_t size() const { return bytes_.size(); }

    // The bytes of an entry's value, when they lie outside the entry (more
    // than 4) and inside the structure: offset and length.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> outside_value(std::uint64_t entry) const
    {
        static constexpr std::uint8_t type_bytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        const std::uint16_t kind = type(entry);
        if (kind == 0 || kind >= sizeof type_bytes)
            return std::nullopt;
        const std::uint64_t length = std::uint64_t{type_bytes[kind]} * count(entry);
        const std::uint64_t at = u32(entry + 8);
        if (length <= 4 || at < 8 || at > bytes_.size() || length > bytes_.size() - at)
            return std::nullopt;
        return std::pair{at, length};
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool little_ = true;
};

// One change to make: `size` bytes at `at`, big- or little-endian.
struct t_write {
    std::uint64_t at;
    std::uint32_t value;
    int size;  // 2 or 4; 0: clear `length` bytes
    std::uint64_t length;
};

void put(std::span<std::uint8_t> bytes, bool little, const t_write& write)
{
    if (write.size == 0) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(write.at), write.length, std::uint8_t{0});
        return;
    }
    for (int i = 0; i < write.size; ++i) {
        int shift = 8 * (little ? i : write.size - 1 - i);
        bytes[write.at + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(write.value >> shift);
    }
}

// A new value for a single SHORT or LONG entry, when it exists and fits.
void set_number(const t_tiff& tiff, std::optional<std::uint64_t> entry, std::uint32_t value,
                std::vector<t_write>& writes)
{
    if (!entry || !tiff.single_number(*entry))
        return;
    if (tiff.type(*entry) == type_short) {
        if (value <= 0xFFFF)
            writes.push_back({*entry + 8, value, 2, 0});
    } else {
        writes.push_back({*entry + 8, value, 4, 0});
    }
}

// IFD0 without the entry: the entries after it and the next-IFD link move
// up by one entry, the count drops by one, the 12 bytes left at the end are
// cleared. The IFD fits the structure (checked when it was opened).
void remove_entry(std::span<std::uint8_t> bytes, const t_tiff& tiff, std::uint64_t ifd, std::uint64_t entry)
{
    const std::uint64_t end = tiff.next_link(ifd) + 4;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(entry + entry_bytes),
              bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.begin() + static_cast<std::ptrdiff_t>(entry));
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(end - entry_bytes), entry_bytes, std::uint8_t{0});
    put(bytes, tiff.little(), {ifd, static_cast<std::uint32_t>(tiff.entry_count(ifd) - 1), 2, 0});
}

}  // namespace

t_orientation exif_orientation(std::span<const std::uint8_t> bytes)
{
    t_tiff tiff(bytes);
    if (!tiff.open())
        return t_orientation::upright;
    auto entry = tiff.find(tiff.first_ifd(), tag_orientation);
    if (!entry || tiff.type(*entry) != type_short || tiff.count(*entry) != 1)
        return t_orientation::upright;
    std::uint16_t value = tiff.u16(*entry + 8);
    return value >= 1 && value <= 8 ? static_cast<t_orientation>(value) : t_orientation::upright;
}

std::optional<t_date_time> exif_date_taken(std::span<const std::uint8_t> bytes)
{
    t_tiff tiff(bytes);
    if (!tiff.open())
        return std::nullopt;
    const std::optional<std::uint32_t> exif_ifd = tiff.find_number(tiff.first_ifd(), tag_exif_ifd);
    if (!exif_ifd || !tiff.ifd_fits(*exif_ifd))
        return std::nullopt;
    const std::optional<std::uint64_t> entry = tiff.find(*exif_ifd, tag_date_time_original);
    // 19 characters and the NUL: longer than 4 bytes, so held at an offset.
    if (!entry || tiff.type(*entry) != type_ascii || tiff.count(*entry) < 19)
        return std::nullopt;
    const std::uint64_t at = tiff.u32(*entry + 8);
    if (at + 19 > bytes.size())
        return std::nullopt;
    const std::uint8_t* text = bytes.data() + at;
    auto number = [&](int first, int length) -> std::optional<int> {
        int value = 0;
        for (int i = first; i < first + length; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    static const int separators[] = {4, 7, 10, 13, 16};
    for (int i : separators)
        if (text[i] != (i < 10 ? ':' : i == 10 ? ' ' : ':'))
            return std::nullopt;
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 || *day > 31 ||
        *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    return t_date_time{*year, *month, *day, *hour, *minute, *second};
}

bool exif_edit(std::span<std::uint8_t> bytes, const t_exif_changes& changes)
{
    t_tiff tiff(bytes);
    if (!tiff.open())
        return false;
    // Every change is found and checked first, then all are made.
    std::vector<t_write> writes;
    const std::uint64_t ifd0 = tiff.first_ifd();
    if (changes.orientation) {
        auto entry = tiff.find(ifd0, tag_orientation);
        if (entry && tiff.type(*entry) == type_short && tiff.count(*entry) == 1)
            writes.push_back({*entry + 8, static_cast<std::uint32_t>(*changes.orientation), 2, 0});
    }
    std::optional<std::uint64_t> exif_ifd;
    if (auto link = tiff.find(ifd0, tag_exif_ifd)) {
        auto at = tiff.single_number(*link);
        if (!at || !tiff.ifd_fits(*at))
            return false;
        exif_ifd = *at;
    }
    if (changes.width) {
        set_number(tiff, tiff.find(ifd0, tag_image_width), *changes.width, writes);
        if (exif_ifd)
            set_number(tiff, tiff.find(*exif_ifd, tag_pixel_x), *changes.width, writes);
    }
    if (changes.height) {
        set_number(tiff, tiff.find(ifd0, tag_image_length), *changes.height, writes);
        if (exif_ifd)
            set_number(tiff, tiff.find(*exif_ifd, tag_pixel_y), *changes.height, writes);
    }
    const std::uint64_t link = tiff.next_link(ifd0);
    const std::uint32_t ifd1 = tiff.u32(link);
    if (changes.drop_thumbnail && ifd1 != 0) {
        writes.push_back({link, 0, 4, 0});
        if (tiff.ifd_fits(ifd1)) {
            const std::optional<std::uint32_t> start = tiff.find_number(ifd1, tag_thumbnail_offset);
            const std::optional<std::uint32_t> size = tiff.find_number(ifd1, tag_thumbnail_length);
            if (start && size && *start >= 8 && std::uint64_t{*start} + *size <= bytes.size())
                writes.push_back({*start, 0, 0, *size});
            const std::uint64_t ifd1_end = tiff.next_link(ifd1) + 4;
            writes.push_back({ifd1, 0, 0, ifd1_end - ifd1});
        }
    }
    std::optional<std::uint64_t> gps_link;
    if (changes.drop_gps && (gps_link = tiff.find(ifd0, tag_gps_ifd))) {
        auto at = tiff.single_number(*gps_link);
        if (at && tiff.ifd_fits(*at)) {
            for (std::uint16_t i = 0; i < tiff.entry_count(*at); ++i)
                if (auto value = tiff.outside_value(tiff.entry(*at, i)))
                    writes.push_back({value->first, 0, 0, value->second});
            writes.push_back({*at, 0, 0, tiff.next_link(*at) + 4 - *at});
        }
    }
    // Clearing first, so that a thumbnail overlapping the IFDs of a hostile
    // file cannot undo a value just written.
    std::stable_partition(writes.begin(), writes.end(), [](const t_write& write) { return write.size == 0; });
    for (const t_write& write : writes)
        put(bytes, tiff.little(), write);
    if (gps_link)
        remove_entry(bytes, tiff, ifd0, *gps_link);
    return true;
}

}  // namespace kelvane
