#include "batch/messages.h"

#include "platform/program_folders.h"

#include <clocale>
#include <libintl.h>
#include <string>

namespace kelvane {

namespace {

const char* const text_domain = "kelvane";

}  // namespace

void start_translations()
{
    std::setlocale(LC_MESSAGES, "");
    bindtextdomain(text_domain, platform::locale_folder().c_str());
    bind_textdomain_codeset(text_domain, "UTF-8");
    textdomain(text_domain);
}

const char* translate(const char* english) { return dgettext(text_domain, english); }

// The empty message is the catalog's header, which names its language.
bool messages_in_japanese() { return std::string(dgettext(text_domain, "")).find("Language: ja\n") != std::string::npos; }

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
