#include "batch/messages.h"

#include <string>

namespace kelvane {

void start_translations() { platform::open_message_catalog(platform::catalog_language::users); }

const char* translate(const char* english) { return platform::catalog_text(english); }

bool messages_in_japanese() { return platform::catalog_is_japanese(); }

std::string fill(const std::string& text, std::initializer_list<std::string> values)
{
    std::string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '{' && at + 2 < text.size() && text[at + 2] == '}' && text[at + 1] >= '1' &&
            text[at + 1] <= '9') {
            std::size_t index = static_cast<std::size_t>(text[at + 1] - '1');
            if (index < values.size()) {
                result += values.begin()[index];
                at += 2;
                continue;
            }
        }
        result += text[at];
    }
    return result;
}

}  // namespace kelvane
