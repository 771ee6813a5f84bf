/*
 * Reads one line that holds a flat JSON object into a map of its fields, or gives nothing when the
 * line breaks the grammar anywhere. parse drives the readers for keys and values, which share one
 * position that only moves forward. A reader that fails therefore ends the whole parse, and no
 * partial record comes out.
 */
#include "batch/json_record.h"

#include "batch/report.h"

#include <string_view>

namespace kelvane {

namespace {

// One flat JSON object, strictly: nested objects and arrays are no record.
class RecordParser {
public:
    // Refers to the caller's line, which must live as long as the parser.
    explicit RecordParser(const std::string& line) : line_(line) {}

    std::optional<std::map<std::string, t_json_value>> parse()
    {
        std::map<std::string, t_json_value> fields;
        skip_space();
        if (!take('{'))
            return std::nullopt;
        skip_space();
        // An empty object is a valid record without fields. Otherwise each comma must be followed
        // by another key, so "{"a":1,}" is refused.
        if (!take('}')) {
            do {
                skip_space();
                auto key = string();
                skip_space();
                if (!key || !take(':'))
                    return std::nullopt;
                skip_space();
                auto value = this->value();
                if (!value)
                    return std::nullopt;
                // A key that comes twice keeps its last value.
                fields[*key] = std::move(*value);
                skip_space();
            } while (take(','));
            if (!take('}'))
                return std::nullopt;
        }
        skip_space();
        // Anything but space after the closing brace spoils the record, a second object on the
        // line included.
        if (at_ != line_.size())
            return std::nullopt;
        return fields;
    }

private:
    // Moves on only when the character matches, which lets callers use it to try for one that may
    // be absent.
    bool take(char c)
    {
        if (at_ < line_.size() && line_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void skip_space()
    {
        // A line feed is not skipped: the line must come without its LF, while the CR of a CR LF
        // ending does no harm.
        while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t' || line_[at_] == '\r'))
            ++at_;
    }
    std::optional<unsigned> hex4()
    {
        // at_ never passes the end of the line, so the subtraction cannot wrap round.
        if (line_.size() - at_ < 4)
            return std::nullopt;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            char c = line_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }
    // Takes a whole code point, surrogate pairs already joined. U+00E9 needs two bytes: 0xC0 | 3
    // and 0x80 | 0x29 give C3 A9.
    static void append_utf8(std::string& text, unsigned code)
    {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    std::optional<std::string> string()
    {
        if (!take('"'))
            return std::nullopt;
        std::string text;
        while (at_ < line_.size()) {
            char c = line_[at_++];
            if (c == '"')
                return text;
            // The cast matters where char is signed: without it the bytes of UTF-8 text from 0x80
            // up would count as negative and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (at_ == line_.size())
                return std::nullopt;
            char escaped = line_[at_++];
            // The two strings are read by the same index: n is at place 5 in the first, and the
            // line feed at place 5 in the second. A new escape must go into both at the same
            // place.
            static const std::string plain = "\"\\/bfnrt";
            static const std::string meant = "\"\\/\b\f\n\r\t";
            if (auto found = plain.find(escaped); found != std::string::npos) {
                text += meant[found];
                continue;
            }
            if (escaped != 'u')
                return std::nullopt;
            auto code = hex4();
            if (!code)
                return std::nullopt;
            if (*code >= 0xD800 && *code < 0xDC00) {
                // A high surrogate takes the low one that must follow.
                if (!take('\\') || !take('u'))
                    return std::nullopt;
                // Each half brings 10 bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                auto low = hex4();
                if (!low || *low < 0xDC00 || *low >= 0xE000)
                    return std::nullopt;
                *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
            } else if (*code >= invalid_byte_surrogate + 0x80 && *code <= invalid_byte_surrogate + 0xFF) {
                // A byte of a name that is not UTF-8, as report_line writes it.
                text += static_cast<char>(*code - invalid_byte_surrogate);
                // The byte is already in the text. Going on to append_utf8 would encode it as a
                // character and change the name.
                continue;
            } else if (*code >= 0xDC00 && *code < 0xE000) {
                // Reached only after the byte range above was tried: any other low surrogate
                // without its high one is no character.
                return std::nullopt;
            }
            append_utf8(text, *code);
        }
        // The line ended before the closing quote.
        return std::nullopt;
    }
    // The flag in the result is true for a quoted string and false for a bare word, so "null" in
    // quotes differs from null. Numbers are kept as written: 1.50 stays "1.50".
    std::optional<t_json_value> value()
    {
        if (at_ < line_.size() && line_[at_] == '"') {
            auto text = string();
            if (!text)
                return std::nullopt;
            return t_json_value{true, std::move(*text)};
        }
        // Collects the longest run of characters a number or keyword could have and judges it
        // afterwards. A brace or bracket gives an empty word, which is refused; this is how nested
        // values fail.
        std::size_t start = at_;
        while (at_ < line_.size() &&
               std::string_view("-+.eE0123456789abcdefghijklmnopqrstuvwxyz").find(line_[at_]) != std::string_view::npos)
            ++at_;
        std::string word = line_.substr(start, at_ - start);
        if (word == "null" || word == "true" || word == "false" || is_number(word))
            return t_json_value{false, word};
        return std::nullopt;
    }
    // JSON's number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    static bool is_number(const std::string& word)
    {
        std::size_t i = 0;
        // Moves i past the digits and tells whether there was at least one.
        auto digits = [&] {
            std::size_t from = i;
            while (i < word.size() && word[i] >= '0' && word[i] <= '9')
                ++i;
            return i > from;
        };
        if (i < word.size() && word[i] == '-')
            ++i;
        // A leading 0 stands alone: for "01" i stops at 1, no later part takes the second digit,
        // and the length test at the end refuses the word.
        if (i < word.size() && word[i] == '0')
            ++i;
        else if (!digits())
            return false;
        // Steps over the point first, then asks for digits, so "1." fails.
        if (i < word.size() && word[i] == '.' && (++i, !digits()))
            return false;
        if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
            ++i;
            if (i < word.size() && (word[i] == '+' || word[i] == '-'))
                ++i;
            if (!digits())
                return false;
        }
        return i == word.size();
    }

    const std::string& line_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<t_json_record> parse_json_record(const std::string& line) { return RecordParser(line).parse(); }

}  // namespace kelvane
