// The window's texts: English in the source, shown in the window's language
// through the programs' one message catalog (po/LANG.po).
#pragma once

#include "platform/message_catalog.h"
#include "records/failure.h"

#include <QString>

#include <initializer_list>
#include <string>

namespace kelvane {

// The text in the window's language.
QString ui_text(const char* english);
// The same as UTF-8, with "{1}", "{2}", ... replaced by the values in order.
std::string ui_string(const char* english, std::initializer_list<std::string> values = {});
// The window's language, for the core's texts that come in either.
text_language window_language();

}  // namespace kelvane
