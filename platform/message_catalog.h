// The programs' message catalog: gettext's domain "kelvane", read from the
// locale folder found from the program's own place (share/locale of the
// install; the build tree keeps its catalogs at the same place).
#pragma once

#include <initializer_list>
#include <string>

namespace kelvane {

namespace platform {

enum class catalog_language {
    users,  // LC_ALL / LC_MESSAGES / LANG; file names and case rules keep the C locale
    japanese,  // the Japanese catalog whatever the locale says
    english,  // the English texts of the source whatever the locale says
    // The window: English where the user's languages ask for English before
    // Japanese, Japanese otherwise (a C locale or another language too).
    window,
};

void open_message_catalog(catalog_language language);
// The text in the catalog's language; the English text itself when the
// catalog has none or no catalog is open.
const char* catalog_text(const char* english);
// The translation of a text that the catalog holds under a context
// (msgctxt), or nullptr when it has none.
const char* catalog_text_in(const char* context, const char* english);
// Whether the catalog in use is the Japanese one.
bool catalog_is_japanese();

// The text with "{1}", "{2}", ... replaced by the values in order.
std::string fill(const std::string& text, std::initializer_list<std::string> values);

}  // namespace platform

// Marks a text of a table for the catalog; translated where it is shown.
constexpr const char* for_catalog(const char* english) { return english; }

}  // namespace kelvane
