/*
 * Maps a file name to a format by the text after its last dot, giving other for names without a
 * usable extension.
 */
#include "formats/extension_kind.h"

#include "platform/lead_byte.h"

namespace kelvane {

t_file_kind extension_kind(const std::string& name)
{
    std::size_t separator = name.find_last_of('/');
    std::size_t component = separator == std::string::npos ? 0 : separator + 1;
    // In "a.b/c" the dot at 1 lies before the component at 4, so a folder's dot does not count.
    std::size_t dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot <= component || dot + 1 >= name.size())
        return t_file_kind::other;
    std::string extension;
    for (std::size_t at = dot + 1; at < name.size(); ++at) {
        // Unsigned, so that bytes from 0x80 up do not turn negative in the comparisons.
        auto byte = static_cast<unsigned char>(name[at]);
        if (platform::is_lead_byte(byte))
            return t_file_kind::other;
        extension += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte);
    }
    if (extension == "bmp")
        return t_file_kind::bmp;
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe")
        return t_file_kind::jpeg;
    if (extension == "png")
        return t_file_kind::png;
    return t_file_kind::other;
}

}  // namespace kelvane
