// Every numeric and text setting as one table that drives loading, saving and
// single-key overrides. The rows stand in the file's writing order.
#pragma once

#include "records/active_window.h"
#include "records/save_image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelvane {

// Values the window holds in controls are read back before some keys.
enum class t_read_back { none, size_rule, naming_read };

struct t_setting_key {
    const char* section;
    const char* key;
    // Exactly one of the five fields is set.
    std::uint8_t t_active_window::*window_byte;
    std::uint8_t t_save_image::*byte;
    std::int32_t t_save_image::*number;
    std::string t_save_image::*text;
    std::uint32_t t_save_image::*colour;  // stored as RRGGBB hexadecimal
    int default_value;
    int offset;  // stored value = field - offset
    t_read_back before;
    // The stored values the window's controls produce; the file itself is
    // read without this check.
    int lowest;
    int highest;
};

std::span<const t_setting_key> setting_keys();
const t_setting_key* find_setting_key(const std::string& key);

// The field as stored: (field - offset) in decimal, a colour as RRGGBB.
std::string stored_value(const t_setting_key& entry, const t_save_image& settings, const t_active_window& window);
// Sets the field from a stored integer, as the load reads it: offset added,
// 8-bit fields keep the low 8 bits.
void apply_stored_value(const t_setting_key& entry, int stored, t_save_image& settings, t_active_window& window);
// RRGGBB in upper-case hexadecimal.
std::string colour_text(std::uint32_t colour);
// Six hexadecimal digits, either case, and nothing else.
std::optional<std::uint32_t> parse_colour(const std::string& text);
// A colour key's text, or the key's default when it is not a colour.
void apply_stored_colour(const t_setting_key& entry, const std::string& stored, t_save_image& settings);
// A colour key's text: six hexadecimal digits, or the key's default.
void apply_stored_colour(const t_setting_key& entry, const std::string& stored, t_save_image& settings);

}  // namespace kelvane
