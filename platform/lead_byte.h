// Multibyte awareness for path scanning. In UTF-8 no byte of a multibyte
// character equals "/" or ".", so scanning stays byte-safe; the Shift-JIS
// (code page 932) variant exists for texts from that world.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvane {

namespace platform {

enum class text_encoding { locale, cp932 };

// The process-wide choice; locale unless a test sets cp932.
text_encoding current_encoding();
void set_current_encoding(text_encoding encoding);

// Whether the byte starts a multibyte character in the encoding (for the
// locale: whatever the C library's multibyte functions say for UTF-8 and
// friends; in code page 932 the lead ranges 0x81-0x9F and 0xE0-0xFC).
bool is_lead_byte(unsigned char byte, text_encoding encoding);
bool is_lead_byte(unsigned char byte);

// Length in bytes of the character that starts at text[at] (at least 1,
// never past the end).
std::size_t char_length(std::string_view text, std::size_t at);

}  // namespace platform

}  // namespace kelvane
