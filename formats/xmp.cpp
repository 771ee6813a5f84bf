/*
 * Removes GPS properties from an XMP packet by editing its text, without an XML parser. The
 * prefixes bound to the EXIF schema are collected first, since a packet may use another name than
 * "exif"; then attributes and elements whose names begin with such a prefix and ":GPS" are cut out
 * one at a time. Each cut shifts the text behind it, so the helpers search again from the start on
 * every call and report whether they removed something.
 */
#include "formats/xmp.h"

#include <string>
#include <string_view>

namespace kelvane {

namespace {

constexpr std::string_view exif_schema = "http://ns.adobe.com/exif/1.0/";

// The colon counts as part of a name, so a prefixed name is read in one go. Bytes from 0x80 up are
// accepted so that UTF-8 letters do not end a name; the cast is needed where char is signed.
bool is_name_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Gives the index just past the name, or at itself when no name character stands there.
std::size_t name_end(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_name_char(text[at]))
        ++at;
    return at;
}

// The prefixes that xmlns:NAME="…" declarations bind to the EXIF schema.
std::vector<std::string> exif_prefixes(std::string_view text)
{
    std::vector<std::string> prefixes;
    constexpr std::string_view declaration = "xmlns:";
    for (std::size_t at = text.find(declaration); at != std::string_view::npos; at = text.find(declaration, at + 1)) {
        const std::size_t name = at + declaration.size();
        const std::size_t end = name_end(text, name);
        std::size_t value = end;
        while (value < text.size() && is_space(text[value]))
            ++value;
        if (value >= text.size() || text[value] != '=')
            continue;
        ++value;
        while (value < text.size() && is_space(text[value]))
            ++value;
        if (value >= text.size() || (text[value] != '"' && text[value] != '\''))
            continue;
        // The quote must follow the schema directly, and be the same kind as the opening one, so a
        // longer address that merely begins with the schema does not match.
        if (text.substr(value + 1, exif_schema.size()) == exif_schema && value + 1 + exif_schema.size() < text.size() &&
            text[value + 1 + exif_schema.size()] == text[value])
            prefixes.emplace_back(text.substr(name, end - name));
    }
    return prefixes;
}

// ` PREFIX:GPS…="…"` inside a tag, from the space before it.
bool remove_attribute(std::string& text, const std::string& start)
{
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        // Without white space before it the match is no attribute start, but for instance the tail
        // of a longer name or an element's own name after "<".
        if (at == 0 || !is_space(text[at - 1]))
            continue;
        // The search text covers only the beginning of the name: from "exif:GPS" this runs on to
        // the end of "exif:GPSLatitude".
        std::size_t cursor = name_end(text, at);
        while (cursor < text.size() && is_space(text[cursor]))
            ++cursor;
        if (cursor >= text.size() || text[cursor] != '=')
            continue;
        ++cursor;
        while (cursor < text.size() && is_space(text[cursor]))
            ++cursor;
        if (cursor >= text.size() || (text[cursor] != '"' && text[cursor] != '\''))
            continue;
        const std::size_t close = text.find(text[cursor], cursor + 1);
        if (close == std::string::npos)
            return false;
        std::size_t from = at;
        while (from > 0 && is_space(text[from - 1]))
            --from;
        // The white space before goes, the white space after stays: ' a="1" exif:GPSLatitude="2"
        // b="3"' becomes ' a="1" b="3"'.
        text.erase(from, close + 1 - from);
        return true;
    }
    return false;
}

// `<PREFIX:GPS…>…</PREFIX:GPS…>` or `<PREFIX:GPS… />`, with the white
// space before it.
bool remove_element(std::string& text, const std::string& start)
{
    const std::string open = "<" + start;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const std::size_t end = name_end(text, at + 1);
        const std::string name = text.substr(at + 1, end - at - 1);
        const std::size_t tag_end = text.find('>', end);
        if (tag_end == std::string::npos)
            return false;
        std::size_t element_end = tag_end + 1;
        // A tag ending in "/>" has no content, so the element ends with the tag itself.
        if (text[tag_end - 1] != '/') {
            // The matching end tag, past any element of the same name inside.
            int depth = 1;
            std::size_t cursor = tag_end + 1;
            while (depth > 0) {
                const std::size_t next = text.find("<", cursor);
                if (next == std::string::npos)
                    return false;
                // The name_end test demands the whole name: inside exif:GPSLatitude, a tag
                // exif:GPSLatitudeRef begins alike but must not change the depth.
                const bool closing = text.compare(next, name.size() + 2, "</" + name) == 0 &&
                                     name_end(text, next + 2) == next + 2 + name.size();
                const bool opening = text.compare(next, name.size() + 1, "<" + name) == 0 &&
                                     name_end(text, next + 1) == next + 1 + name.size();
                const std::size_t close = text.find('>', next);
                if (close == std::string::npos)
                    return false;
                // A nested element of the same name raises the depth to 2, so its end tag only
                // brings it back to 1 and the search goes on; a self-closing one has no end tag
                // and is not counted.
                if (closing)
                    --depth;
                else if (opening && text[close - 1] != '/')
                    ++depth;
                cursor = close + 1;
            }
            element_end = cursor;
        }
        std::size_t from = at;
        while (from > 0 && is_space(text[from - 1]))
            --from;
        text.erase(from, element_end - from);
        return true;
    }
    return false;
}

}  // namespace

std::vector<std::uint8_t> xmp_without_gps(std::span<const std::uint8_t> packet)
{
    std::string text(packet.begin(), packet.end());
    for (const std::string& prefix : exif_prefixes(text)) {
        const std::string start = prefix + ":GPS";
        // Every success shortens the text, so the loop ends. Elements are tried only once no
        // attribute is found, and a prefix declared twice simply finds nothing the second time.
        while (remove_attribute(text, start) || remove_element(text, start)) {
        }
    }
    return {text.begin(), text.end()};
}

}  // namespace kelvane
