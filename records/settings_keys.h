// Every numeric and text setting as one table that drives loading, saving and
// single-key overrides. The rows stand in the file's writing order.
#pragma once

#include "records/window_settings.h"
#include "records/settings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelvane {

// An enum field, read and set as the number the file stores.
struct t_enum_field {
    int (*get)(const t_settings& settings) = nullptr;
    void (*set)(t_settings& settings, int stored) = nullptr;
};

struct t_setting_key {
    const char* section = nullptr;
    const char* key = nullptr;
    // Exactly one of the six fields is set.
    std::uint8_t t_window_settings::*window_byte = nullptr;
    std::uint8_t t_settings::*byte = nullptr;
    std::int32_t t_settings::*number = nullptr;
    std::string t_settings::*text = nullptr;
    std::uint32_t t_settings::*colour = nullptr;  // stored as RRGGBB hexadecimal
    t_enum_field choice = {};
    int default_value = 0;
    // The stored values the window's controls produce; the file itself is
    // read without this check.
    int lowest = 0;
    int highest = 0;
};

std::span<const t_setting_key> setting_keys();
const t_setting_key* find_setting_key(const std::string& key);

// The field as stored: in decimal, a colour as RRGGBB.
std::string stored_value(const t_setting_key& entry, const t_settings& settings, const t_window_settings& window);
// Sets the field from a stored integer, as the load reads it: 8-bit fields
// (and enums of 8 bits) keep the low 8 bits.
void apply_stored_value(const t_setting_key& entry, int stored, t_settings& settings, t_window_settings& window);
// RRGGBB in upper-case hexadecimal.
std::string colour_text(std::uint32_t colour);
// Six hexadecimal digits, either case, and nothing else.
std::optional<std::uint32_t> parse_colour(const std::string& text);
// A colour key's text: six hexadecimal digits, or the key's default.
void apply_stored_colour(const t_setting_key& entry, const std::string& stored, t_settings& settings);

}  // namespace kelvane
