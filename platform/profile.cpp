#include "platform/profile.h"

#include "platform/paths.h"

#include "platform/file.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvane {

namespace platform {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// "[name]" with blanks allowed around it and inside the brackets.
std::optional<std::string_view> section_name(std::string_view line)
{
    line = trim(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    auto close = line.rfind(']');
    if (close == std::string_view::npos || close == 0)
        return std::nullopt;
    return trim(line.substr(1, close - 1));
}

struct t_key_line {
    std::string_view key;
    std::string_view value;
};

// "key = value"; comment lines (";") and lines without "=" are no key.
std::optional<t_key_line> key_line(std::string_view line)
{
    std::string_view content = trim(line);
    if (content.empty() || content.front() == ';' || content.front() == '[')
        return std::nullopt;
    auto equals = content.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return t_key_line{trim(content.substr(0, equals)), trim(content.substr(equals + 1))};
}

// A value never spans lines: a line break in it would end the line early
// and turn the rest into lines of their own.
std::string_view first_line(std::string_view value) { return value.substr(0, value.find_first_of("\r\n")); }

}  // namespace

Profile Profile::load(const std::string& path)
{
    Profile profile;
    File file = File::open_read(path);
    if (!file.is_open())
        return profile;
    std::string text;
    char buffer[1 << 14];
    for (;;) {
        std::size_t got = file.read(buffer, sizeof buffer);
        text.append(buffer, got);
        if (text.size() > profile_size_limit) {
            profile.status_ = profile_status::too_large;
            return profile;
        }
        if (got < sizeof buffer)
            break;
    }
    // A line ends at LF, CR LF or a lone CR, so that no value read holds a
    // line break that writing it back would cut.
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        profile.lines_.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return profile;
}

namespace {

// Where a section's lines are: header index, and one past its last key line
// (the header itself when it has no keys). The first section of the name
// counts, as with the Windows functions.
struct t_section_span {
    std::size_t header;
    std::size_t after_last_key;
};

std::optional<t_section_span> find_section(const std::vector<std::string>& lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = section_name(lines[i]);
        if (!name || !same_ignoring_case(*name, section))
            continue;
        t_section_span span{i, i + 1};
        for (std::size_t j = i + 1; j < lines.size() && !section_name(lines[j]); ++j)
            if (key_line(lines[j]))
                span.after_last_key = j + 1;
        return span;
    }
    return std::nullopt;
}

std::optional<std::size_t> find_key(const std::vector<std::string>& lines, const t_section_span& span,
                                    std::string_view key)
{
    for (std::size_t j = span.header + 1; j < span.after_last_key; ++j) {
        auto entry = key_line(lines[j]);
        if (entry && same_ignoring_case(entry->key, trim(key)))
            return j;
    }
    return std::nullopt;
}

}  // namespace

std::string Profile::get_string(const std::string& section, const std::string& key, const std::string& default_value,
                                std::size_t max_length) const
{
    std::string_view value = default_value;
    if (auto span = find_section(lines_, trim(section)))
        if (auto at = find_key(lines_, *span, key))
            value = key_line(lines_[*at])->value;
    return std::string(value.substr(0, max_length));
}

int Profile::get_int(const std::string& section, const std::string& key, int default_value) const
{
    const std::string text = get_string(section, key, "", path_text_limit);
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return default_value;
    // Unsigned arithmetic wraps modulo 2^32: "4294967297" reads as 1,
    // "2147483648" as -2147483648, as a 32-bit accumulator would give.
    std::uint32_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        number = number * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative)
        number = 0u - number;
    return static_cast<int>(static_cast<std::int32_t>(number));
}

void Profile::set_string(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string_view clean_value = first_line(value);
    const std::string_view clean_key = trim(first_line(key));
    const std::string_view clean_section = trim(first_line(section));
    auto span = find_section(lines_, clean_section);
    if (!span) {
        std::string header(1, '[');
        header.append(clean_section).push_back(']');
        lines_.push_back(std::move(header));
        lines_.push_back(std::string(clean_key) + "=" + std::string(clean_value));
        return;
    }
    if (auto at = find_key(lines_, *span, clean_key)) {
        // The key keeps the spelling it has in the file.
        std::string existing(key_line(lines_[*at])->key);
        lines_[*at] = existing + "=" + std::string(clean_value);
        return;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(span->after_last_key),
                  std::string(clean_key) + "=" + std::string(clean_value));
}

t_place_result Profile::save(const std::string& path) const
{
    if (status_ == profile_status::too_large)
        return {place_status::failed, EFBIG};
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    OutputFile output = OutputFile::create(directory_part(path));
    if (!output.is_open())
        return {place_status::failed, output.error()};
    if (!output.file().write(text.data(), text.size()))
        return {place_status::failed, errno != 0 ? errno : EIO};
    const place_status status = output.replace(last_component(path));
    return {status, output.error()};
}

}  // namespace platform

}  // namespace kelvane
