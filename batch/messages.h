// kelvane-batch's texts in the user's language: English in the source,
// Japanese (and any other catalog) through gettext.
#pragma once

#include "platform/message_catalog.h"

#include <initializer_list>
#include <string>

namespace kelvane {

// Reads LC_ALL / LC_MESSAGES / LANG for the messages only (file names and
// case rules keep the C locale) and opens the catalogs of the install.
void start_translations();

// The text in the user's language; the English text when no catalog has it.
const char* translate(const char* english);

// Whether the catalog in use is the Japanese one (texts that keep their own
// Japanese, such as the failure reasons, follow it).
bool messages_in_japanese();

using platform::fill;

}  // namespace kelvane
