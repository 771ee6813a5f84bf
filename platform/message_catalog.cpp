#include "platform/message_catalog.h"

#include "platform/program_folders.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <string_view>
#include <vector>

namespace kelvane {

namespace platform {

namespace {

const char* const text_domain = "kelvane";

bool is_set(const char* value) { return value != nullptr && value[0] != '\0'; }

// "en", "en_GB.UTF-8", "en@shaw": English; "ja_JP.UTF-8": Japanese.
bool names_language(std::string_view name, std::string_view language)
{
    return name.substr(0, language.size()) == language &&
           (name.size() == language.size() || std::strchr("_.@", name[language.size()]) != nullptr);
}

// The window's language from the environment's values of LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG as gettext reads them: LANGUAGE's list, in
// any locale but C, before the locale's own language.
bool window_wants_english(const char* language, const char* lc_all, const char* lc_messages, const char* lang)
{
    const char* locale = is_set(lc_all) ? lc_all : is_set(lc_messages) ? lc_messages : is_set(lang) ? lang : "C";
    const std::string_view locale_name(locale);
    const bool plain_c = locale_name == "C" || locale_name == "POSIX" || names_language(locale_name, "C");
    std::vector<std::string_view> wanted;
    if (is_set(language) && !plain_c) {
        std::string_view list(language);
        for (std::size_t colon; (colon = list.find(':')) != std::string_view::npos; list.remove_prefix(colon + 1))
            wanted.push_back(list.substr(0, colon));
        wanted.push_back(list);
    }
    if (!plain_c)
        wanted.push_back(locale_name);
    for (std::string_view name : wanted) {
        if (names_language(name, "en"))
            return true;
        if (names_language(name, "ja"))
            return false;
    }
    return false;
}

}  // namespace

void open_message_catalog(catalog_language language)
{
    std::setlocale(LC_MESSAGES, "");
    if (language == catalog_language::window)
        language = window_wants_english(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                        std::getenv("LANG"))
                       ? catalog_language::english
                       : catalog_language::japanese;
    if (language == catalog_language::english)
        ::setenv("LANGUAGE", "en", 1);
    if (language == catalog_language::japanese) {
        // gettext follows LANGUAGE in any locale but the plain C one.
        const char* chosen = std::setlocale(LC_MESSAGES, nullptr);
        if (!chosen || std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0)
            std::setlocale(LC_MESSAGES, "C.UTF-8");
        ::setenv("LANGUAGE", "ja", 1);
    }
    bindtextdomain(text_domain, locale_folder().c_str());
    bind_textdomain_codeset(text_domain, "UTF-8");
    // strerror's texts come from the C library's own catalog, in the
    // character set of LC_CTYPE, which stays C: ASCII, every Japanese
    // character a "?". Asked for UTF-8, as every other text is.
    bind_textdomain_codeset("libc", "UTF-8");
    textdomain(text_domain);
}

const char* catalog_text(const char* english) { return dgettext(text_domain, english); }

const char* catalog_text_in(const char* context, const char* english)
{
    // gettext keeps a text with a context under "context\004text".
    const std::string key = std::string(context) + '\004' + english;
    const char* found = dgettext(text_domain, key.c_str());
    return found == key.c_str() ? nullptr : found;
}

// The empty message is the catalog's header, which names its language.
bool catalog_is_japanese() { return std::strstr(dgettext(text_domain, ""), "Language: ja\n") != nullptr; }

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

}  // namespace platform

}  // namespace kelvane
