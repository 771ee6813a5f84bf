// Name patterns: each field and the braces, the date forms, and every
// refusal with its reason.
#include "run/name_pattern.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

// The one-digit hour, minute and second show the padding: 8, 5 and 9 must come out as 080509. The
// date is the last day of a common year, so %j gives 365. The number is text and keeps its zeros.
const t_name_values values{"IMG_0042", "007", {2026, 12, 31, 8, 5, 9}, 1600, 1067};

TEST(NamePattern, FieldsAndTextExpand)
{
    struct Case {
        const char* pattern;
        const char* name;
    };
    // A doubled brace stands for one brace and opens no field, so {{name}} gives {name} and not
    // the file's name. An empty date form adds nothing, and %% in a form gives one percent sign. A
    // single leading dot is allowed, while two dots in a row are refused.
    const Case cases[] = {
        {"{name}", "IMG_0042"},
        {"trip_{n}", "trip_007"},
        {"{date}_{n}", "2026-12-31_007"},
        {"{date:%Y%m%d-%H%M%S}", "20261231-080509"},
        {"{date:%y.%m.%d %j}", "26.12.31 365"},
        {"{date:100%%}", "100%"},
        {"{date:}x", "x"},
        {"{name}_{w}x{h}", "IMG_0042_1600x1067"},
        {"{{name}}", "{name}"},
        {"a}}b{{", "a}b{"},
        {"{n}{n}", "007007"},
        {"plain", "plain"},
        {".{name}", ".IMG_0042"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        t_name_pattern parsed;
        // An ASSERT, as a pattern that did not parse has nothing to expand; it ends the whole
        // test, so the cases after it are not run.
        ASSERT_EQ(parse_name_pattern(c.pattern, parsed).problem, t_pattern_problem::none);
        EXPECT_EQ(expand_name_pattern(parsed, values), c.name);
    }
}

TEST(NamePattern, DayOfTheYearCountsTheLeapDay)
{
    t_name_pattern parsed;
    ASSERT_EQ(parse_name_pattern("{date:%j}", parsed).problem, t_pattern_problem::none);
    // March 1 is day 31 + 29 + 1 = 61 in 2024 and 31 + 28 + 1 = 60 in 2023. 2000 divides by 400
    // and is a leap year; 1900 divides by 100 but not by 400 and is none.
    const struct {
        t_date_time date;
        const char* day;
    } cases[] = {{{2024, 3, 1}, "061"},
                 {{2023, 3, 1}, "060"},
                 {{2000, 12, 31}, "366"},
                 {{1900, 12, 31}, "365"},
                 {{2026, 1, 1}, "001"}};
    for (const auto& c : cases) {
        t_name_values at = values;
        at.taken = c.date;
        EXPECT_EQ(expand_name_pattern(parsed, at), c.day) << c.date.year;
    }
}

TEST(NamePattern, PatternsThatCouldLeaveTheFolderOrAreMalformedAreRefused)
{
    struct Case {
        // A std::string, as one case holds a NUL inside: a const char* would end at the "a" and
        // parse as plain text.
        std::string pattern;
        t_pattern_problem problem;
        const char* reason;
    };
    // Field names are case-sensitive: {N} is unknown though {n} is a field. A "%" at the end of a
    // form has no letter after it, so its reason quotes the "%" alone.
    const Case cases[] = {
        {"", t_pattern_problem::empty, "the name pattern is empty"},
        {"sub/{name}", t_pattern_problem::slash, "a \"/\" in the name pattern would name another folder"},
        {"/{name}", t_pattern_problem::slash, "a \"/\" in the name pattern would name another folder"},
        {"{date:%Y/%m}", t_pattern_problem::slash, "a \"/\" in the name pattern would name another folder"},
        {"..", t_pattern_problem::dot_dot, "a \"..\" in the name pattern could lead out of the output folder"},
        {"{name}..{n}", t_pattern_problem::dot_dot, "a \"..\" in the name pattern could lead out of the output folder"},
        {std::string("a\0b", 3), t_pattern_problem::nul, "the name pattern holds a NUL byte"},
        {"{name", t_pattern_problem::unclosed_field, "the field {name of the name pattern has no \"}\""},
        {"{na{me}", t_pattern_problem::unclosed_field, "the field {na{me} of the name pattern has no \"}\""},
        {"name}", t_pattern_problem::stray_brace, "a \"}\" of the name pattern closes no field (\"}}\" is a \"}\")"},
        {"{title}", t_pattern_problem::unknown_field,
         "{title} is no field of the name pattern: {name}, {n}, {date}, {date:FORM}, {w}, {h}"},
        {"{}", t_pattern_problem::unknown_field,
         "{} is no field of the name pattern: {name}, {n}, {date}, {date:FORM}, {w}, {h}"},
        {"{N}", t_pattern_problem::unknown_field,
         "{N} is no field of the name pattern: {name}, {n}, {date}, {date:FORM}, {w}, {h}"},
        {"{name:x}", t_pattern_problem::unknown_field,
         "{name:x} is no field of the name pattern: {name}, {n}, {date}, {date:FORM}, {w}, {h}"},
        // A form that could give a "/" or spaces and letters of a locale.
        {"{date:%D}", t_pattern_problem::unknown_date_form, "%D is no date form of the name pattern (see --help)"},
        {"{date:%c}", t_pattern_problem::unknown_date_form, "%c is no date form of the name pattern (see --help)"},
        {"{date:%Y%}", t_pattern_problem::unknown_date_form, "% is no date form of the name pattern (see --help)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        t_name_pattern parsed;
        // The check has to carry the refused field or form besides the problem, since the reason
        // text is made from it and quotes that part.
        const t_pattern_check check = parse_name_pattern(c.pattern, parsed);
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(pattern_problem_text(check, false), c.reason);
    }
}

}  // namespace

}  // namespace kelvane
