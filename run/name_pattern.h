// Output names from a pattern: text with fields in braces. {name} is the
// input's name without its extension, {n} the running number (PNum digits
// at least, from SNum), {date} or {date:FORM} the date and time the picture
// was taken (EXIF DateTimeOriginal, else the file's modification time) in a
// form of %Y %y %m %d %H %M %S %j and %% with other characters kept,
// "%Y-%m-%d" when no form is given, and {w} and {h} the output's width and
// height. "{{" and "}}" stand for the braces themselves. A pattern is refused
// when it could name a path outside the output folder.
#pragma once

#include "formats/exif.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

enum class t_pattern_problem {
    none,
    empty,
    slash,  // the text holds "/": a folder
    dot_dot,  // the text holds "..": a step out of the folder
    nul,
    unclosed_field,  // a "{" without its "}"
    stray_brace,  // a "}" without its "{" (a literal one is "}}")
    unknown_field,  // detail: the field
    unknown_date_form,  // detail: the % form
};

struct t_pattern_check {
    t_pattern_problem problem = t_pattern_problem::none;
    std::string detail;
};

// The reason for people, in the open catalog's language when japanese.
std::string pattern_problem_text(const t_pattern_check& check, bool japanese);

enum class t_pattern_field { text, name, number, date, width, height };

struct t_pattern_part {
    t_pattern_field field = t_pattern_field::text;
    std::string text;  // the literal text, or the date's form
};

struct t_name_pattern {
    std::vector<t_pattern_part> parts;
    bool uses(t_pattern_field field) const;
};

// The pattern's parts, or why it is refused.
t_pattern_check parse_name_pattern(const std::string& pattern, t_name_pattern& parsed);

// What the fields stand for, for one file.
struct t_name_values {
    std::string name;
    std::string number;  // already padded
    t_date_time taken;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

std::string expand_name_pattern(const t_name_pattern& pattern, const t_name_values& values);

}  // namespace kelvane
