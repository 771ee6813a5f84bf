#include "platform/message_catalog.h"

#include "platform/program_folders.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

namespace kelvane {

namespace platform {

namespace {

const char* const text_domain = "kelvane";

}  // namespace

void open_message_catalog(catalog_language language)
{
    std::setlocale(LC_MESSAGES, "");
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

// The empty message is the catalog's header, which names its language.
bool catalog_is_japanese() { return std::strstr(dgettext(text_domain, ""), "Language: ja\n") != nullptr; }

}  // namespace platform

}  // namespace kelvane
