// The file patterns of the input plug-ins: info 2, 4, ..., 20 of each, cut at
// ";", lower case, without duplicates and without the formats read by the
// program itself; at most 100. An empty pattern between two ";" ends the
// list, so nothing after it is returned.
#include "formats/extension_kind.h"
#include "platform/paths.h"
#include "formats/spi.h"
#include "formats/spi_library.h"

#include <algorithm>

namespace kelvane {

namespace {

constexpr int last_pattern_info = 20;

std::string ascii_lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The pieces of a text cut at every ";"; an empty last piece is dropped.
std::vector<std::string> pieces_of(const std::string& text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t semicolon; (semicolon = text.find(';', start)) != std::string::npos; start = semicolon + 1)
        pieces.push_back(text.substr(start, semicolon - start));
    if (start < text.size())
        pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

std::vector<std::string> spi_patterns(const t_plugin_scan& plugins)
{
    std::vector<std::string> patterns;
    for (const t_spi_entry& entry : spi_entries(plugins)) {
        auto plugin = spi_open(entry.folder, entry.name, entry.shipped);
        if (!plugin)
            continue;
        for (int number = 2; number <= last_pattern_info; number += 2) {
            auto text = spi_info(*plugin, number);
            if (!text)
                break;
            for (auto& piece : pieces_of(*text)) {
                if (piece.empty())
                    return patterns;
                piece = ascii_lower(std::move(piece));
                if (extension_kind(piece) != t_file_kind::other ||
                    std::find(patterns.begin(), patterns.end(), piece) != patterns.end())
                    continue;
                patterns.push_back(std::move(piece));
                if (patterns.size() == spi_max_plugins)
                    return patterns;
            }
        }
    }
    return patterns;
}

}  // namespace kelvane
