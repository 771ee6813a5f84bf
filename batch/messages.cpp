/*
 * Forwards to the platform's message catalog; batch_main calls start_translations ahead of the
 * first translate.
 */
#include "batch/messages.h"

namespace kelvane {

void start_translations() { platform::open_message_catalog(platform::catalog_language::users); }

const char* translate(const char* english) { return platform::catalog_text(english); }

bool messages_in_japanese() { return platform::catalog_is_japanese(); }

}  // namespace kelvane
