// One line of a --report file: a flat JSON object, strictly (nested
// objects and arrays are no record), its strings decoded as report_line
// writes them (the lone surrogates \udc80..\udcff back to their bytes).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace kelvane {

// A value: a string, or the bare word of null, a number, true or false.
struct t_json_value {
    bool is_string = false;
    std::string text;
};

using t_json_record = std::map<std::string, t_json_value>;

// The object's fields, or nothing when the line is not one such object.
std::optional<t_json_record> parse_json_record(const std::string& line);

}  // namespace kelvane
