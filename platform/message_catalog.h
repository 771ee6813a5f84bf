// The programs' message catalog: gettext's domain "kelvane", read from the
// locale folder found from the program's own place (share/locale of the
// install; the build tree keeps its catalogs at the same place).
#pragma once

namespace kelvane {

namespace platform {

enum class catalog_language {
    users,  // LC_ALL / LC_MESSAGES / LANG; file names and case rules keep the C locale
    japanese,  // the Japanese catalog whatever the locale says (the window)
};

void open_message_catalog(catalog_language language);
// The text in the catalog's language; the English text itself when the
// catalog has none or no catalog is open.
const char* catalog_text(const char* english);
// Whether the catalog in use is the Japanese one.
bool catalog_is_japanese();

}  // namespace platform

// Marks a text of a table for the catalog; translated where it is shown.
constexpr const char* for_catalog(const char* english) { return english; }

}  // namespace kelvane
