/*
 * Turns a pattern text into a list of parts, and later joins those parts with one file's values
 * into a name. parse_name_pattern tests the whole text first, then walks it, handing characters to
 * add_text and the inside of braces to add_field. Date forms are checked while parsing, so
 * expand_name_pattern has no way to fail and expects parts that were accepted. A refusal carries
 * the offending piece as its detail, which pattern_problem_text puts into the message.
 */
#include "run/name_pattern.h"

#include "platform/message_catalog.h"

#include <cstdio>

namespace kelvane {

namespace {

constexpr const char* default_date_form = "%Y-%m-%d";
constexpr const char* date_forms = "YymdHMSj%";

t_pattern_check refused(t_pattern_problem problem, std::string detail = {}) { return {problem, std::move(detail)}; }

// Each % form of a date field is one that gives digits (or "%"), so no
// form can put a "/" or ".." into a name.
t_pattern_check check_date_form(const std::string& form)
{
    for (std::size_t at = 0; at < form.size(); ++at) {
        if (form[at] != '%')
            continue;
        // A "%" that ends the form is refused too; substr stops at the end, so the detail is then
        // just "%".
        if (at + 1 == form.size() || std::string(date_forms).find(form[at + 1]) == std::string::npos)
            return refused(t_pattern_problem::unknown_date_form, form.substr(at, 2));
        // Steps over the letter, so that in "%%d" the second "%" does not begin a form of its own
        // and "d" stays plain text.
        ++at;
    }
    return {};
}

t_pattern_check add_field(const std::string& inside, t_name_pattern& parsed)
{
    struct t_plain {
        const char* name;
        t_pattern_field field;
    };
    static const t_plain plain_fields[] = {{"name", t_pattern_field::name},
                                           {"n", t_pattern_field::number},
                                           {"w", t_pattern_field::width},
                                           {"h", t_pattern_field::height},
                                           {"date", t_pattern_field::date}};
    // The whole inside must match, so "{N}", "{ n}" and "{}" all end as unknown_field. A plain
    // "{date}" is stored with the default form, which leaves expansion a single way to handle
    // dates.
    for (const auto& plain : plain_fields)
        if (inside == plain.name) {
            parsed.parts.push_back({plain.field, plain.field == t_pattern_field::date ? default_date_form : ""});
            return {};
        }
    // "{date:}" is accepted with an empty form and adds nothing to the name.
    if (inside.starts_with("date:")) {
        const std::string form = inside.substr(5);
        if (auto problem = check_date_form(form); problem.problem != t_pattern_problem::none)
            return problem;
        parsed.parts.push_back({t_pattern_field::date, form});
        return {};
    }
    return refused(t_pattern_problem::unknown_field, "{" + inside + "}");
}

void add_text(char c, t_name_pattern& parsed)
{
    // Neighbouring characters share one text part; a new part begins only at the start or after a
    // field. "a{{b" becomes the single part "a{b".
    if (parsed.parts.empty() || parsed.parts.back().field != t_pattern_field::text)
        parsed.parts.push_back({t_pattern_field::text, {}});
    parsed.parts.back().text += c;
}

int day_of_year(const t_date_time& date)
{
    // Days before each month in a common year. 1 March 2024 gives 59 + 1 + 1 = 61, the last 1 for
    // the leap day, which counts only from March on. By the century rule 2000 is a leap year and
    // 1900 is not.
    static const int before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    return before_month[(date.month - 1) % 12] + date.day + (leap && date.month > 2 ? 1 : 0);
}

std::string formatted_date(const std::string& form, const t_date_time& date)
{
    std::string text;
    for (std::size_t at = 0; at < form.size(); ++at) {
        // Other characters are copied as they are. The second test keeps form[++at] below within
        // the text.
        if (form[at] != '%' || at + 1 == form.size()) {
            text += form[at];
            continue;
        }
        char buffer[16];
        switch (form[++at]) {
        case 'Y': std::snprintf(buffer, sizeof buffer, "%04d", date.year); break;
        // 2007 gives "07".
        case 'y': std::snprintf(buffer, sizeof buffer, "%02d", date.year % 100); break;
        case 'm': std::snprintf(buffer, sizeof buffer, "%02d", date.month); break;
        case 'd': std::snprintf(buffer, sizeof buffer, "%02d", date.day); break;
        case 'H': std::snprintf(buffer, sizeof buffer, "%02d", date.hour); break;
        case 'M': std::snprintf(buffer, sizeof buffer, "%02d", date.minute); break;
        case 'S': std::snprintf(buffer, sizeof buffer, "%02d", date.second); break;
        case 'j': std::snprintf(buffer, sizeof buffer, "%03d", day_of_year(date)); break;
        // Stands for "%%": snprintf reads its format "%%" as one "%".
        default: std::snprintf(buffer, sizeof buffer, "%%"); break;
        }
        text += buffer;
    }
    return text;
}

}  // namespace

bool t_name_pattern::uses(t_pattern_field field) const
{
    for (const auto& part : parts)
        if (part.field == field)
            return true;
    return false;
}

t_pattern_check parse_name_pattern(const std::string& pattern, t_name_pattern& parsed)
{
    // The caller's object can be used again. After a refusal further down it still holds the parts
    // read so far, so use it only when the answer is none.
    parsed.parts.clear();
    if (pattern.empty())
        return refused(t_pattern_problem::empty);
    // These tests look at the raw text, fields included, so "{date:%Y/%m}" is refused for its "/"
    // before its form is looked at. A NUL would end the path early wherever it is passed on as a C
    // string.
    if (pattern.find('\0') != std::string::npos)
        return refused(t_pattern_problem::nul);
    if (pattern.find('/') != std::string::npos)
        return refused(t_pattern_problem::slash);
    if (pattern.find("..") != std::string::npos)
        return refused(t_pattern_problem::dot_dot);
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        // Doubled braces are tested before single ones, so "{{n}}" is the text "{n}" and not a
        // field. "{{{n}}}" with number 5 gives "{5}": a literal brace, the field up to its first
        // "}", then a literal brace.
        if ((c == '{' || c == '}') && at + 1 < pattern.size() && pattern[at + 1] == c) {
            add_text(c, parsed);
            ++at;
        } else if (c == '{') {
            // A field runs to the next brace of either kind. Meeting "{" first means the field was
            // never closed: "{n{w}" is refused, with everything from its first "{" as the detail.
            const std::size_t end = pattern.find_first_of("{}", at + 1);
            if (end == std::string::npos || pattern[end] == '{')
                return refused(t_pattern_problem::unclosed_field, pattern.substr(at));
            if (auto problem = add_field(pattern.substr(at + 1, end - at - 1), parsed);
                problem.problem != t_pattern_problem::none)
                return problem;
            // Lands on the closing brace, which the loop's own step then passes.
            at = end;
        } else if (c == '}') {
            return refused(t_pattern_problem::stray_brace);
        } else {
            add_text(c, parsed);
        }
    }
    return {};
}

std::string expand_name_pattern(const t_name_pattern& pattern, const t_name_values& values)
{
    // Inserted values are not scanned again, so an input called "{n}.jpg" keeps its braces in the
    // output name.
    std::string name;
    for (const auto& part : pattern.parts) {
        switch (part.field) {
        case t_pattern_field::text: name += part.text; break;
        case t_pattern_field::name: name += values.name; break;
        case t_pattern_field::number: name += values.number; break;
        case t_pattern_field::date: name += formatted_date(part.text, values.taken); break;
        case t_pattern_field::width: name += std::to_string(values.width); break;
        case t_pattern_field::height: name += std::to_string(values.height); break;
        }
    }
    return name;
}

std::string pattern_problem_text(const t_pattern_check& check, bool japanese)
{
    const char* english = "";
    switch (check.problem) {
    case t_pattern_problem::none: break;
    case t_pattern_problem::empty: english = for_catalog("the name pattern is empty"); break;
    case t_pattern_problem::slash:
        english = for_catalog("a \"/\" in the name pattern would name another folder");
        break;
    case t_pattern_problem::dot_dot:
        english = for_catalog("a \"..\" in the name pattern could lead out of the output folder");
        break;
    case t_pattern_problem::nul: english = for_catalog("the name pattern holds a NUL byte"); break;
    case t_pattern_problem::unclosed_field:
        english = for_catalog("the field %s of the name pattern has no \"}\"");
        break;
    case t_pattern_problem::stray_brace:
        english = for_catalog("a \"}\" of the name pattern closes no field (\"}}\" is a \"}\")");
        break;
    case t_pattern_problem::unknown_field:
        english = for_catalog("%s is no field of the name pattern: {name}, {n}, {date}, {date:FORM}, {w}, {h}");
        break;
    case t_pattern_problem::unknown_date_form:
        english = for_catalog("%s is no date form of the name pattern (see --help)");
        break;
    }
    std::string text = japanese ? platform::catalog_text(english) : english;
    // Looked for after the translation, so the catalog's text may place the detail elsewhere in
    // the sentence. The detail goes in by replace, not as a printf format, so a detail such as
    // "%q" appears as it is.
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, check.detail);
    return text;
}

}  // namespace kelvane
