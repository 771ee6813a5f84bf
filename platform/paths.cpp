#include "platform/paths.h"

#include "platform/dir_search.h"
#include "platform/file_system.h"
#include "platform/lead_byte.h"

namespace kelvane {

namespace {

bool has_wildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Index of the last "/" scanned character by character, or npos.
std::size_t last_separator(const std::string& path)
{
    std::size_t found = std::string::npos;
    for (std::size_t at = 0; at < path.size(); at += platform::char_length(path, at)) {
        if (path[at] == '/')
            found = at;
    }
    return found;
}

}  // namespace

platform::path_type path_kind(const std::string& path)
{
    if (path == "/")
        return platform::path_type::folder;
    if (path.empty())
        return platform::path_type::none;
    if (auto type = platform::stat_path(path); type != platform::path_type::none)
        return type;
    // Only a text that names nothing as it stands is a pattern: "?" and "*"
    // are ordinary bytes of Linux names, and a file named so must not be
    // judged by another match nor cost a pass over its folder.
    if (has_wildcards(path)) {
        auto matches = platform::find_files(path);
        if (!matches.empty())
            return matches.front().is_folder ? platform::path_type::folder : platform::path_type::file;
    }
    return platform::path_type::none;
}

bool path_exists(const std::string& path) { return !path.empty() && platform::entry_exists(path); }

std::string strip_extension(const std::string& name)
{
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

std::string last_component(const std::string& path)
{
    if (path.empty())
        return "clip";
    std::size_t separator = last_separator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string directory_part(const std::string& path)
{
    std::size_t separator = last_separator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace kelvane
