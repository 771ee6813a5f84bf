#include "run/folder_list.h"

#include "formats/extension_kind.h"
#include "platform/paths.h"
#include "formats/spi.h"
#include "platform/dir_search.h"
#include "platform/file_system.h"

#include <algorithm>

namespace kelvane {

namespace {

const char* const builtin_patterns[] = {"*.bmp", "*.png", "*.jpg", "*.jpeg", "*.jpe"};

std::vector<std::string> patterns_for(const t_settings& settings, const t_plugin_scan& plugins)
{
    const t_input_format filter = settings.input_format;
    switch (filter) {
    case t_input_format::bmp: return {"*.bmp"};
    case t_input_format::png: return {"*.png"};
    case t_input_format::jpeg: return {"*.jpg", "*.jpeg", "*.jpe"};
    case t_input_format::all:
    case t_input_format::plugin: break;
    }
    std::vector<std::string> patterns;
    if (filter != t_input_format::plugin)
        patterns.assign(std::begin(builtin_patterns), std::end(builtin_patterns));
    if (spi_available(plugins)) {
        auto plugin_patterns = spi_patterns(plugins);
        for (std::size_t i = 0; i < plugin_patterns.size() && i < 100 && !plugin_patterns[i].empty(); ++i) {
            if (filter == t_input_format::plugin || extension_kind(plugin_patterns[i]) == t_file_kind::other)
                patterns.push_back(plugin_patterns[i]);
        }
    }
    return patterns;
}

// Two digits, a leading 0 below 10 (the fields of a date are 0 to 99).
void append_two_digits(std::string& text, int value)
{
    text += static_cast<char>('0' + value / 10 % 10);
    text += static_cast<char>('0' + value % 10);
}

}  // namespace

// Whole kilobytes, rounded down, except that a file with anything in it
// shows at least 1 KB: "0 KB" is kept for the empty file.
std::string size_text(std::uint64_t bytes)
{
    return std::to_string(bytes == 0 ? 0 : std::max<std::uint64_t>(bytes / 1024, 1)) + " KB";
}

std::string date_text(std::time_t modified)
{
    // Built by hand: a listing makes one for every file.
    auto t = platform::local_time(modified);
    std::string text = std::to_string(t.year);
    text.reserve(text.size() + 15);
    const int fields[] = {t.month, t.day, t.hour, t.minute, t.second};
    const char before[] = {'/', '/', ' ', ':', ':'};
    for (int i = 0; i < 5; ++i) {
        text += before[i];
        append_two_digits(text, fields[i]);
    }
    return text;
}

namespace {

std::vector<t_list_row> rows_of(const std::vector<platform::t_find_data>& matches)
{
    std::vector<t_list_row> rows;
    rows.reserve(matches.size());
    for (const auto& match : matches) {
        std::string attributes;
        if (match.read_only)
            attributes += "R";
        if (match.hidden)
            attributes += "H";
        rows.push_back({match.name, size_text(match.size), date_text(match.modified), attributes});
    }
    return rows;
}

}  // namespace

std::vector<t_list_row> list_pattern(const std::string& path_pattern)
{
    return rows_of(platform::find_files(path_pattern));
}

std::vector<t_list_row> list_folder(const t_settings& settings, t_plugin_scan& plugins, const std::string& folder)
{
    std::vector<t_list_row> rows;
    if (folder.empty())
        return rows;
    // One scan per listing; the run scans again before it starts.
    spi_scan(plugins, settings.plugin_folder);
    for (const auto& matches : platform::find_files_each(folder, patterns_for(settings, plugins))) {
        // Each pass goes on top, so later patterns come first.
        std::vector<t_list_row> pass = rows_of(matches);
        rows.insert(rows.begin(), std::make_move_iterator(pass.begin()), std::make_move_iterator(pass.end()));
    }
    return rows;
}

}  // namespace kelvane
