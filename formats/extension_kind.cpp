/*
 * Takes the text after the last dot of a path's final component, lowers its ASCII letters and
 * compares it whole with the known extensions, giving 0 when nothing matches.
 */
#include "formats/extension_kind.h"

#include "platform/lead_byte.h"
#include "records/codes.h"

namespace kelvane {

int extension_kind(const std::string& name)
{
    std::size_t separator = name.find_last_of('/');
    // For "a.b/c" the component starts at 4 and the last dot is at 1, so a dot in a directory name
    // is not taken for an extension.
    std::size_t component = separator == std::string::npos ? 0 : separator + 1;
    std::size_t dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot <= component || dot + 1 >= name.size())
        return 0;
    std::string extension;
    for (std::size_t at = dot + 1; at < name.size(); ++at) {
        auto byte = static_cast<unsigned char>(name[at]);
        // The names compared below are plain ASCII, so an extension holding a lead byte can match
        // none of them.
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

}  // namespace kelvane
