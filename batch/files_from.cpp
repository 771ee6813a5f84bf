#include "batch/files_from.h"

#include "batch/messages.h"
#include "batch/row_text.h"
#include "batch/text_file.h"

#include <algorithm>

namespace kelvane {

namespace {

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool all_digits(const std::string& text, std::size_t from, std::size_t count)
{
    if (from + count > text.size())
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// "123 KB"
bool is_size_text(const std::string& text)
{
    return text.size() > 3 && text.ends_with(" KB") && all_digits(text, 0, text.size() - 3);
}

// "2003/05/07 09:04:02", the year of any length.
bool is_date_text(const std::string& text)
{
    std::size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0 || !all_digits(text, 0, slash))
        return false;
    const std::string rest = text.substr(slash);
    static const char shape[] = "/00/00 00:00:00";
    if (rest.size() != sizeof shape - 1)
        return false;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (shape[i] == '0' ? !all_digits(rest, i, 1) : rest[i] != shape[i])
            return false;
    return true;
}

// "R", "H", "S", "A" in this order, each at most once.
bool is_attribute_text(const std::string& text)
{
    static const std::string order = "RHSA";
    std::size_t at = 0;
    for (char c : text) {
        std::size_t found = order.find(c, at);
        if (found == std::string::npos)
            return false;
        at = found + 1;
    }
    return true;
}

// The name of a --list row: the text before its last three tab-separated
// columns, when those are a size, a date and attributes.
std::optional<std::string> list_row_name(const std::string& line)
{
    std::size_t tabs[3];
    std::size_t end = line.size();
    for (auto& tab : tabs) {
        if (end == 0)
            return std::nullopt;
        tab = line.rfind('\t', end - 1);
        if (tab == std::string::npos)
            return std::nullopt;
        end = tab;
    }
    // tabs[2] < tabs[1] < tabs[0]
    if (!is_size_text(line.substr(tabs[2] + 1, tabs[1] - tabs[2] - 1)) ||
        !is_date_text(line.substr(tabs[1] + 1, tabs[0] - tabs[1] - 1)) || !is_attribute_text(line.substr(tabs[0] + 1)))
        return std::nullopt;
    return line.substr(0, tabs[2]);
}

// A path below the input folder: names joined by "/", none empty, "." or "..".
bool is_path_below(const std::string& path)
{
    const auto parts = split(path + "/", '/');
    return !path.empty() && path.back() != '/' && std::none_of(parts.begin(), parts.end(), [](const std::string& part) {
        return part.empty() || part == "." || part == "..";
    });
}

}  // namespace

std::optional<std::vector<std::string>> parse_files_from(const std::string& text, std::string& error, bool paths)
{
    const bool nul_separated = text.find('\0') != std::string::npos;
    std::vector<std::string> entries;
    for (auto& entry : split(text, nul_separated ? '\0' : '\n')) {
        // Lines may end in CR LF (a list made or edited on Windows); a name
        // ending in CR comes escaped in --list rows or raw in NUL-ended ones.
        if (!nul_separated && !entry.empty() && entry.back() == '\r')
            entry.pop_back();
        if (!entry.empty())
            entries.push_back(std::move(entry));
    }
    // The --list output when every entry is one of its rows (lines with
    // escaped names, or with --null raw names ending in NUL); a list of names
    // that happen to hold tabs stays a list of names.
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        auto name = list_row_name(entry);
        if (name && !nul_separated)
            name = unescape_field(*name);
        if (!name)
            break;
        names.push_back(*name);
    }
    if (names.size() == entries.size())
        entries = std::move(names);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i];
        if (paths && !is_path_below(name)) {
            error = fill(translate("entry {1} is not a path below the input folder: {2}"),
                         {std::to_string(i + 1), escape_field(name)});
            return std::nullopt;
        }
        if (!paths && (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)) {
            // Escaped, so that a control byte of the list cannot reach the terminal.
            error = fill(translate("entry {1} is not a file name of the input folder: {2}"),
                         {std::to_string(i + 1), escape_field(name)});
            return std::nullopt;
        }
    }
    return entries;
}

std::optional<std::vector<std::string>> read_files_from(const std::string& path, std::string& error, bool paths)
{
    auto text = read_text_file(path, error);
    if (!text)
        return std::nullopt;
    auto names = parse_files_from(*text, error, paths);
    if (!names)
        error = path + ": " + error;
    return names;
}

}  // namespace kelvane
