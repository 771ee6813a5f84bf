#include "core/paths.h"

#include "core/codes.h"
#include "platform/dir_search.h"
#include "platform/file_system.h"
#include "platform/lead_byte.h"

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

int path_kind(const std::string& path)
{
    if (path == "/")
        return 1;
    if (path.empty())
        return 0;
    switch (platform::stat_path(path)) {
    case platform::path_type::folder: return 1;
    case platform::path_type::file: return 2;
    case platform::path_type::none: break;
    }
    // Only a text that names nothing as it stands is a pattern: "?" and "*"
    // are ordinary bytes of Linux names, and a file named so must not be
    // judged by another match nor cost a pass over its folder.
    if (has_wildcards(path)) {
        auto matches = platform::find_files(path);
        if (!matches.empty())
            return matches.front().is_folder ? 1 : 2;
    }
    return 0;
}

int extension_kind(const std::string& name)
{
    std::size_t separator = name.find_last_of('/');
    std::size_t component = separator == std::string::npos ? 0 : separator + 1;
    std::size_t dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot <= component || dot + 1 >= name.size())
        return 0;
    std::string extension;
    for (std::size_t at = dot + 1; at < name.size(); ++at) {
        auto byte = static_cast<unsigned char>(name[at]);
        if (platform::is_lead_byte(byte))
            return 0;
        extension += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte);
    }
    if (extension == "bmp")
        return codes::input_bmp;
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe")
        return codes::input_jpeg;
    if (extension == "png")
        return codes::input_png;
    return 0;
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
