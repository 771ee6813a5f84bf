#include "platform/lead_byte.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <strings.h>

namespace kelvane {

namespace platform {

namespace {

std::atomic<text_encoding> chosen_encoding{text_encoding::locale};

bool cp932_lead(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool utf8_lead(unsigned char byte) { return byte >= 0xC2 && byte <= 0xF4; }

bool utf8_continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// File names on Linux are UTF-8 whatever the locale says, so UTF-8 rules
// unless the locale names another multibyte code set (EUC-JP, Shift_JIS, ...),
// whose lengths the C library knows.
bool locale_is_other_multibyte()
{
    if (MB_CUR_MAX <= 1)
        return false;
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset && ::strcasecmp(codeset, "UTF-8") != 0 && ::strcasecmp(codeset, "UTF8") != 0;
}

// The length of the multibyte character at the start of text in the locale's
// code set; 1 for anything the C library cannot read as one.
std::size_t locale_length(std::string_view text)
{
    std::mbstate_t state{};
    std::size_t length = std::mbrlen(text.data(), text.size(), &state);
    if (length == 0 || length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2))
        return 1;
    return length;
}

std::size_t utf8_length(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (!utf8_lead(lead))
        return 1;
    const std::size_t expected = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::size_t length = 1;
    while (length < expected && at + length < text.size() &&
           utf8_continuation(static_cast<unsigned char>(text[at + length])))
        ++length;
    return length;
}

}  // namespace

text_encoding current_encoding() { return chosen_encoding.load(std::memory_order_relaxed); }

void set_current_encoding(text_encoding encoding) { chosen_encoding.store(encoding, std::memory_order_relaxed); }

bool is_lead_byte(unsigned char byte, text_encoding encoding)
{
    if (encoding == text_encoding::cp932)
        return cp932_lead(byte);
    if (locale_is_other_multibyte()) {
        const char single = static_cast<char>(byte);
        std::mbstate_t state{};
        return std::mbrlen(&single, 1, &state) == static_cast<std::size_t>(-2);
    }
    return utf8_lead(byte);
}

bool is_lead_byte(unsigned char byte) { return is_lead_byte(byte, current_encoding()); }

std::size_t char_length(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return 1;
    if (current_encoding() == text_encoding::cp932)
        return cp932_lead(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
    if (locale_is_other_multibyte())
        return locale_length(text.substr(at));
    return utf8_length(text, at);
}

}  // namespace platform

}  // namespace kelvane
