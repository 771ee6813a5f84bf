/*
 * Maps each stored setting to the struct field it belongs to, so that loading, saving and
 * overrides can share one table instead of code per setting. Small constexpr builders make the
 * rows, each with one member pointer or getter and setter pair set. The conversion functions then
 * find out a row's kind by testing which of these is non-null. Integers go in through
 * apply_stored_value and colours through apply_stored_colour; text fields are left for the caller
 * to set through the row's member pointer.
 */
#include "records/settings_keys.h"

#include <array>
#include <cstdio>
#include <strings.h>
#include <type_traits>

namespace kelvane {

namespace {

using W = t_window_settings;
using S = t_settings;

struct t_range {
    int lowest;
    int highest;
};
constexpr t_range on_off{0, 1};

// Window rows live in their own section and leave default_value at 0.
constexpr t_setting_key window_flag(const char* key, std::uint8_t W::*field, t_range range)
{
    return {.section = "Awin", .key = key, .window_byte = field, .lowest = range.lowest, .highest = range.highest};
}

constexpr t_setting_key byte_key(const char* key, std::uint8_t S::*field, int default_value, t_range range)
{
    return {.section = "SImg",
            .key = key,
            .byte = field,
            .default_value = default_value,
            .lowest = range.lowest,
            .highest = range.highest};
}

constexpr t_setting_key number_key(const char* key, std::int32_t S::*field, int default_value, t_range range)
{
    return {.section = "SImg",
            .key = key,
            .number = field,
            .default_value = default_value,
            .lowest = range.lowest,
            .highest = range.highest};
}

// An enum stored as its number; 8-bit enums keep the low 8 bits as a byte
// field does.
template <auto field>
int enum_get(const S& settings)
{
    return static_cast<int>(settings.*field);
}
template <auto field>
void enum_set(S& settings, int stored)
{
    using t_enum = std::remove_reference_t<decltype(settings.*field)>;
    // The cast through the underlying type does the narrowing: for an 8-bit enum a stored 258
    // becomes 2, while a 32-bit enum keeps the number whole. Values without an enumerator are kept
    // as they are.
    settings.*field = static_cast<t_enum>(static_cast<std::underlying_type_t<t_enum>>(stored));
}

// The field is a template argument because the row holds plain function pointers, which cannot
// capture anything; each field thus gets its own enum_get and enum_set.
template <auto field>
constexpr t_setting_key enum_key(const char* key, int default_value, t_range range)
{
    return {.section = "SImg",
            .key = key,
            .choice = {enum_get<field>, enum_set<field>},
            .default_value = default_value,
            .lowest = range.lowest,
            .highest = range.highest};
}

// The lowest value stays at its initial 0, so the range covers all 24-bit colours.
constexpr t_setting_key colour_key(const char* key, std::uint32_t S::*field, int default_value)
{
    return {.section = "SImg", .key = key, .colour = field, .default_value = default_value, .highest = 0xFFFFFF};
}

// The array size must equal the number of rows. Too many rows don't compile, but too few would
// leave blank entries whose null key find_setting_key would hand to strcasecmp. A new setting
// needs a row here and the size raised by one.
const std::array<t_setting_key, 51> keys = {{
    window_flag("Top", &W::always_on_top, on_off),
    window_flag("IPSet", &W::start_in_mode, {0, 2}),
    window_flag("OPSet", &W::start_out_mode, {0, 2}),
    window_flag("EndMes", &W::no_end_message, on_off),
    enum_key<&S::input_format>("IFmt", 0, {0, 4}),
    enum_key<&S::output_format>("OFmt", 0, {0, 7}),
    byte_key("Comment", &S::comment_on, 0, on_off),
    byte_key("Sharp", &S::sharpen_on, 0, on_off),
    byte_key("Resize", &S::shrink_on, 0, on_off),
    enum_key<&S::size_rule>("Vertical", 0, {0, 5}),
    number_key("Size", &S::shrink_size, 0, {0, largest_shrink_size}),
    enum_key<&S::shrink_method>("Quick", 1, {0, 2}),
    byte_key("Turn", &S::rotate_on, 0, on_off),
    enum_key<&S::rotation>("TurnPos", 0, {0, 2}),
    byte_key("Level", &S::png_level, 6, {0, 9}),
    byte_key("Interlace", &S::png_interlace, 0, on_off),
    byte_key("PGray", &S::png_gray, 0, on_off),
    byte_key("PAlpha", &S::png_alpha, 0, on_off),
    byte_key("Quality", &S::jpeg_quality, 75, {1, 100}),
    byte_key("Progressive", &S::jpeg_progressive, 0, on_off),
    byte_key("JGray", &S::jpeg_gray, 0, on_off),
    byte_key("Sample", &S::jpeg_sampling, 2, {1, 2}),
    enum_key<&S::jpeg_markers>("JMarker", 0, {0, 2}),
    byte_key("WebPQuality", &S::webp_quality, 75, {0, 100}),
    byte_key("WebPLossless", &S::webp_lossless, 0, on_off),
    byte_key("WebPMethod", &S::webp_method, 4, {0, 6}),
    byte_key("AVIFQuality", &S::avif_quality, 60, {0, 100}),
    byte_key("AVIFLossless", &S::avif_lossless, 0, on_off),
    byte_key("AVIFSpeed", &S::avif_speed, 6, {0, 10}),
    byte_key("AVIFSample", &S::avif_sampling, 0, {0, 2}),
    byte_key("JXLQuality", &S::jxl_quality, 90, {0, 100}),
    byte_key("JXLLossless", &S::jxl_lossless, 0, on_off),
    byte_key("JXLEffort", &S::jxl_effort, 7, {1, 9}),
    enum_key<&S::naming_mode>("SetName", 0, {0, 2}),
    byte_key("PNum", &S::name_digits, 1, {1, 4}),
    number_key("SNum", &S::name_start, 0, {0, 9999}),
    enum_key<&S::same_name_mode>("Save", 2, {0, 3}),
    number_key("Threads", &S::threads, 0, {0, 64}),
    byte_key("ExifTurn", &S::exif_turn, 1, on_off),
    byte_key("ToSRGB", &S::to_srgb, 1, on_off),
    byte_key("KeepExif", &S::keep_exif, 0, on_off),
    byte_key("DropGPS", &S::drop_gps, 0, on_off),
    byte_key("AlphaBG", &S::alpha_background, 0, on_off),
    colour_key("AlphaColor", &S::alpha_colour, 0xFFFFFF),
    byte_key("RawPreview", &S::raw_preview, 0, on_off),
    number_key("BoxHeight", &S::box_height, 0, {0, largest_shrink_size}),
    {.section = "SImg", .key = "NamePattern", .text = &S::name_pattern},
    byte_key("Trim", &S::jpeg_trim, 0, on_off),
    number_key("PixPerByte", &S::pixels_per_byte, 4096, {0, 999999999}),
    byte_key("Frames", &S::all_frames, 0, on_off),
    {.section = "Path", .key = "SPI", .text = &S::plugin_folder},
}};

}  // namespace

std::span<const t_setting_key> setting_keys() { return keys; }

const t_setting_key* find_setting_key(const std::string& key)
{
    // The section isn't compared, so key names must be unique across all sections, even when case
    // is ignored. The pointer returned refers to the static table and stays valid; an unknown key
    // gives null.
    for (const auto& entry : keys) {
        if (strcasecmp(entry.key, key.c_str()) == 0)
            return &entry;
    }
    return nullptr;
}

std::string stored_value(const t_setting_key& entry, const t_settings& settings, const t_window_settings& window)
{
    // to_string promotes the byte to int, so a value of 65 is stored as "65" and not as a letter.
    if (entry.window_byte)
        return std::to_string(window.*entry.window_byte);
    if (entry.byte)
        return std::to_string(settings.*entry.byte);
    if (entry.number)
        return std::to_string(settings.*entry.number);
    if (entry.choice.get)
        return std::to_string(entry.choice.get(settings));
    if (entry.colour)
        return colour_text(settings.*entry.colour);
    // Text is what remains when no other field is set, and it is read without a test: a row with
    // no field at all must not get here.
    return settings.*entry.text;
}

std::string colour_text(std::uint32_t colour)
{
    char text[8];
    // The mask limits the output to six digits, which with the terminator fit the buffer. Leading
    // zeros are kept, so 0xFF gives "0000FF", a form parse_colour accepts again.
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(colour & 0xFFFFFF));
    return text;
}

void apply_stored_value(const t_setting_key& entry, int stored, t_settings& settings, t_window_settings& window)
{
    // The row's lowest and highest are not consulted: a byte field given 300 holds 44. Text and
    // colour rows match no branch and leave both structs unchanged.
    if (entry.window_byte)
        window.*entry.window_byte = static_cast<std::uint8_t>(stored);
    else if (entry.byte)
        settings.*entry.byte = static_cast<std::uint8_t>(stored);
    else if (entry.number)
        settings.*entry.number = stored;
    else if (entry.choice.set)
        entry.choice.set(settings, stored);
}

std::optional<std::uint32_t> parse_colour(const std::string& text)
{
    // The exact length rules out prefixes such as "#" or "0x", and six digits of 4 bits fill only
    // 24 of the 32 bits, so the shifts below lose nothing.
    if (text.size() != 6)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0)
            return std::nullopt;
        // Each digit moves the earlier ones up by four bits: "00ff80" passes 0xF, 0xFF and 0xFF8
        // on the way to 0xFF80.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

void apply_stored_colour(const t_setting_key& entry, const std::string& stored, t_settings& settings)
{
    // Malformed text replaces the current colour with the row's default rather than leaving it;
    // for "AlphaColor" that is white, 0xFFFFFF. Rows of other kinds are ignored.
    if (entry.colour)
        settings.*entry.colour = parse_colour(stored).value_or(static_cast<std::uint32_t>(entry.default_value));
}

}  // namespace kelvane
