/*
 * Looks texts up in the message catalog by their English wording and hands them on as QString or
 * as filled UTF-8.
 */
#include "ui/ui_text.h"

namespace kelvane {

QString ui_text(const char* english) { return QString::fromUtf8(platform::catalog_text(english)); }

std::string ui_string(const char* english, std::initializer_list<std::string> values)
{
    return platform::fill(platform::catalog_text(english), values);
}

text_language window_language()
{
    return platform::catalog_is_japanese() ? text_language::japanese : text_language::english;
}

}  // namespace kelvane
