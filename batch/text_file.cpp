/*
 * Reads a whole regular file into memory, up to text_file_limit, in pieces of 64 KiB.
 */
#include "batch/text_file.h"

#include "batch/messages.h"

#include "platform/file.h"
#include "platform/file_system.h"

namespace kelvane {

std::optional<std::string> read_text_file(const std::string& path, std::string& error)
{
    auto file = platform::File::open_read(path);
    if (platform::stat_path(path) != platform::path_type::file || !file.is_open()) {
        error = fill(translate("cannot read {1}"), {path});
        return std::nullopt;
    }
    const std::string too_large =
        fill(translate("{1} is larger than {2} MiB"), {path, std::to_string(text_file_limit >> 20)});
    // Refuses a large file before reading it; when no size is known, the loop below still keeps
    // the limit.
    if (auto size = file.size(); size && *size > text_file_limit) {
        error = too_large;
        return std::nullopt;
    }
    // Read to the end, which a file still growing may have moved.
    std::string text;
    char buffer[65536];
    for (;;) {
        std::size_t got = file.read(buffer, sizeof buffer);
        if (got == 0)
            break;
        // Tested before appending, so text never grows past the limit; a file of exactly that size
        // passes.
        if (text.size() + got > text_file_limit) {
            error = too_large;
            return std::nullopt;
        }
        text.append(buffer, got);
    }
    return text;
}

}  // namespace kelvane
