// What each settings key means and which values the command line accepts.
#pragma once

#include <optional>
#include <string>

namespace kelvane {

struct t_key_help {
    const char* key;
    const char* meaning;  // English, translated when shown
    const char* values;  // the codes' meanings; empty for plain numbers and texts
};

// The key's help row; nothing for an unknown key. Keys ignore ASCII case.
const t_key_help* find_key_help(const std::string& key);
// The folder keys of the window's boxes (ISPath ... OH7): texts the settings
// record does not hold.
bool is_folder_key(const std::string& key);

// Whether KEY=VALUE may be set from the command line: nothing when it may,
// else the message naming the key, the value and what is allowed. shown_as
// names the option the user typed (the key itself for --set).
std::optional<std::string> check_setting_value(const std::string& key, const std::string& value,
                                               const std::string& shown_as);
// Nothing when value is a whole number from lowest to highest, else the
// message naming the option, the value and the allowed text.
std::optional<std::string> check_whole_number(const std::string& value, const std::string& shown_as, long lowest,
                                              long highest, const std::string& allowed);
// "0 to 3 (0 BMP, 1 PNG, ...)", "1 to 100", "any text": what the key takes.
std::string allowed_values(const std::string& key);

}  // namespace kelvane
