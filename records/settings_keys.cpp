#include "records/settings_keys.h"

#include <array>
#include <cstdio>
#include <strings.h>

namespace kelvane {

namespace {

using W = t_active_window;
using S = t_save_image;

constexpr t_setting_key window_flag(const char* key, std::uint8_t W::*field)
{
    return {"Awin", key, field, nullptr, nullptr, nullptr, nullptr, 0, 0, t_read_back::none};
}

constexpr t_setting_key byte_key(const char* key, std::uint8_t S::*field, int default_value,
                                 t_read_back before = t_read_back::none)
{
    return {"SImg", key, nullptr, field, nullptr, nullptr, nullptr, default_value, 0, before};
}

constexpr t_setting_key number_key(const char* key, std::int32_t S::*field, int default_value, int offset)
{
    return {"SImg", key, nullptr, nullptr, field, nullptr, nullptr, default_value, offset, t_read_back::none};
}

constexpr t_setting_key colour_key(const char* key, std::uint32_t S::*field, int default_value)
{
    return {"SImg", key, nullptr, nullptr, nullptr, nullptr, field, default_value, 0, t_read_back::none};
}

const std::array<t_setting_key, 32> keys = {{
    window_flag("Top", &W::always_on_top),
    window_flag("IPSet", &W::start_in_mode),
    window_flag("OPSet", &W::start_out_mode),
    window_flag("EndMes", &W::no_end_message),
    number_key("IFmt", &S::input_format, 0, 1000),
    number_key("OFmt", &S::output_format, 0, 2000),
    byte_key("Comment", &S::comment_on, 0),
    byte_key("Sharp", &S::sharpen_on, 0),
    byte_key("Resize", &S::shrink_on, 0, t_read_back::size_rule),
    byte_key("Vertical", &S::shrink_by_height, 0),
    number_key("Size", &S::shrink_size, 0, 0),
    byte_key("Quick", &S::quick_shrink, 1),
    byte_key("Turn", &S::rotate_on, 0),
    byte_key("TurnPos", &S::rotation, 0),
    byte_key("Level", &S::png_level, 6),
    byte_key("Interlace", &S::png_interlace, 0),
    byte_key("PGray", &S::png_gray, 0),
    byte_key("Quality", &S::jpeg_quality, 75),
    byte_key("Progressive", &S::jpeg_progressive, 0),
    byte_key("JGray", &S::jpeg_gray, 0),
    byte_key("Sample", &S::jpeg_sampling, 2),
    number_key("JMarker", &S::jpeg_markers, 0, 5000),
    byte_key("SetName", &S::naming_mode, 0, t_read_back::naming_read),
    byte_key("PNum", &S::name_digits, 1),
    number_key("SNum", &S::name_start, 0, 0),
    byte_key("Save", &S::same_name_mode, 2),
    byte_key("ExifTurn", &S::exif_turn, 1),
    byte_key("ToSRGB", &S::to_srgb, 1),
    byte_key("KeepExif", &S::keep_exif, 0),
    byte_key("AlphaBG", &S::alpha_background, 0),
    colour_key("AlphaColor", &S::alpha_colour, 0xFFFFFF),
    {"Path", "SPI", nullptr, nullptr, nullptr, &S::plugin_folder, nullptr, 0, 0, t_read_back::none},
}};

}  // namespace

std::span<const t_setting_key> setting_keys() { return keys; }

const t_setting_key* find_setting_key(const std::string& key)
{
    for (const auto& entry : keys) {
        if (strcasecmp(entry.key, key.c_str()) == 0)
            return &entry;
    }
    return nullptr;
}

std::string stored_value(const t_setting_key& entry, const t_save_image& settings, const t_active_window& window)
{
    if (entry.window_byte)
        return std::to_string(window.*entry.window_byte);
    if (entry.byte)
        return std::to_string(settings.*entry.byte);
    if (entry.number)  // unsigned arithmetic: a hand-edited code must not overflow
        return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(settings.*entry.number) -
                                                        static_cast<std::uint32_t>(entry.offset)));
    if (entry.colour) {
        char text[16];
        std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(settings.*entry.colour & 0xFFFFFF));
        return text;
    }
    return settings.*entry.text;
}

void apply_stored_value(const t_setting_key& entry, int stored, t_save_image& settings, t_active_window& window)
{
    if (entry.window_byte)
        window.*entry.window_byte = static_cast<std::uint8_t>(stored);
    else if (entry.byte)
        settings.*entry.byte = static_cast<std::uint8_t>(stored);
    else if (entry.number)
        settings.*entry.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(stored) +
                                                           static_cast<std::uint32_t>(entry.offset));
}

void apply_stored_colour(const t_setting_key& entry, const std::string& stored, t_save_image& settings)
{
    if (!entry.colour)
        return;
    std::uint32_t value = 0;
    bool valid = stored.size() == 6;
    for (char c : stored) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        valid = valid && digit >= 0;
        value = value << 4 | static_cast<std::uint32_t>(digit & 15);
    }
    settings.*entry.colour = valid ? value : static_cast<std::uint32_t>(entry.default_value);
}

}  // namespace kelvane
