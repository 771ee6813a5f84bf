/*
 * Turns fields into rows and escaped fields back into text. format_row passes each field through
 * escape_field when rows end as lines, and unescape_field reverses that for one field at a time.
 * The reverse is strict: it accepts just the spelling escape_field writes, so a text has one
 * escaped form.
 */
#include "batch/row_text.h"

namespace kelvane {

namespace {

const char hex_digits[] = "0123456789abcdef";

// Upper-case digits give -1, since escape_field writes lower-case ones.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string escape_field(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // Unsigned, so that bytes from 0x80 up are not negative in is_control or as an index: 0x1B
        // gives digits 1 and b.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\t')
            escaped += "\\t";
        else if (c == '\n')
            escaped += "\\n";
        else if (is_control(byte))
            escaped += {'\\', 'x', hex_digits[byte >> 4], hex_digits[byte & 15]};
        else
            escaped += c;
    }
    return escaped;
}

std::optional<std::string> unescape_field(const std::string& text)
{
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Escaping leaves no raw control byte, so one here means the text was not escaped.
        if (is_control(byte))
            return std::nullopt;
        if (text[at] != '\\') {
            plain += text[at];
            continue;
        }
        // A lone backslash at the end escapes nothing.
        if (++at == text.size())
            return std::nullopt;
        switch (text[at]) {
        case '\\': plain += '\\'; break;
        case 't': plain += '\t'; break;
        case 'n': plain += '\n'; break;
        case 'x': {
            const int high = at + 1 < text.size() ? hex_value(text[at + 1]) : -1;
            const int low = at + 2 < text.size() ? hex_value(text[at + 2]) : -1;
            const auto value = static_cast<unsigned char>(high * 16 + low);
            // Only what escape_field writes: control bytes other than tab and line feed.
            if (high < 0 || low < 0 || !is_control(value) || value == '\t' || value == '\n')
                return std::nullopt;
            plain += static_cast<char>(value);
            // Lands on the second digit; the loop's own step then moves past it.
            at += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return plain;
}

std::string format_row(std::initializer_list<std::string> fields, row_end end)
{
    std::string row;
    for (const std::string& field : fields) {
        // Compares addresses, not texts, so a later field equal to the first still gets its tab.
        if (&field != fields.begin())
            row += '\t';
        row += end == row_end::line ? escape_field(field) : field;
    }
    // The NUL becomes part of the string's length, so the row must be written by size, not as a C
    // string.
    row += end == row_end::line ? '\n' : '\0';
    return row;
}

}  // namespace kelvane
