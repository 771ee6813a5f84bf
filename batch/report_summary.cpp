#include "batch/report_summary.h"

#include "batch/messages.h"
#include "batch/report.h"
#include "batch/text_file.h"

#include <map>

namespace kelvane {

namespace {

// A value of a record: a string, or the bare word of null, a number, true
// or false.
struct t_json_value {
    bool is_string = false;
    std::string text;
};

// One flat JSON object, strictly: nested objects and arrays are no record.
class RecordParser {
public:
    explicit RecordParser(const std::string& line) : line_(line) {}

    std::optional<std::map<std::string, t_json_value>> parse()
    {
        std::map<std::string, t_json_value> fields;
        skip_space();
        if (!take('{'))
            return std::nullopt;
        skip_space();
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
                fields[*key] = std::move(*value);
                skip_space();
            } while (take(','));
            if (!take('}'))
                return std::nullopt;
        }
        skip_space();
        if (at_ != line_.size())
            return std::nullopt;
        return fields;
    }

private:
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
        while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t' || line_[at_] == '\r'))
            ++at_;
    }
    std::optional<unsigned> hex4()
    {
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
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (at_ == line_.size())
                return std::nullopt;
            char escaped = line_[at_++];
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
                auto low = hex4();
                if (!low || *low < 0xDC00 || *low >= 0xE000)
                    return std::nullopt;
                *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
            } else if (*code >= invalid_byte_surrogate + 0x80 && *code <= invalid_byte_surrogate + 0xFF) {
                // A byte of a name that is not UTF-8, as report_line writes it.
                text += static_cast<char>(*code - invalid_byte_surrogate);
                continue;
            } else if (*code >= 0xDC00 && *code < 0xE000) {
                return std::nullopt;
            }
            append_utf8(text, *code);
        }
        return std::nullopt;
    }
    std::optional<t_json_value> value()
    {
        if (at_ < line_.size() && line_[at_] == '"') {
            auto text = string();
            if (!text)
                return std::nullopt;
            return t_json_value{true, std::move(*text)};
        }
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
        auto digits = [&] {
            std::size_t from = i;
            while (i < word.size() && word[i] >= '0' && word[i] <= '9')
                ++i;
            return i > from;
        };
        if (i < word.size() && word[i] == '-')
            ++i;
        if (i < word.size() && word[i] == '0')
            ++i;
        else if (!digits())
            return false;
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

// What is wrong with a record, or empty.
std::string check_record(const std::map<std::string, t_json_value>& fields)
{
    auto field = [&](const char* name) -> const t_json_value* {
        auto found = fields.find(name);
        return found == fields.end() ? nullptr : &found->second;
    };
    const t_json_value* input = field("input");
    const t_json_value* output = field("output");
    const t_json_value* status = field("status");
    const t_json_value* reason = field("reason");
    if (!input || !input->is_string)
        return translate("no input name");
    if (!output || (!output->is_string && output->text != "null"))
        return translate("no output name or null");
    if (!status || !status->is_string ||
        (status->text != "converted" && status->text != "skipped" && status->text != "failed"))
        return translate("no status converted, skipped or failed");
    if (!reason || (!reason->is_string && reason->text != "null"))
        return translate("no reason or null");
    return {};
}

}  // namespace

bool add_report(const std::string& text, t_report_totals& totals, std::string& error)
{
    t_report_totals added;
    std::size_t start = 0;
    for (std::size_t number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        auto fields = RecordParser(line).parse();
        std::string wrong = fields ? check_record(*fields) : translate("not one JSON object");
        if (!wrong.empty()) {
            error = fill(translate("line {1} is not a record of --report: {2}"), {std::to_string(number), wrong});
            return false;
        }
        ++added.input_files;
        if ((*fields)["status"].text == "converted")
            ++added.output_files;
        if (const auto& reason = (*fields)["reason"]; reason.is_string)
            added.failure_lines += escaped_failure_line((*fields)["input"].text, reason.text);
        else if (const auto& warning = (*fields)["warning"]; warning.is_string)
            added.failure_lines += escaped_failure_line((*fields)["input"].text, warning.text);
    }
    totals.input_files += added.input_files;
    totals.output_files += added.output_files;
    totals.failure_lines += added.failure_lines;
    return true;
}

bool add_report_file(const std::string& path, t_report_totals& totals, std::string& error)
{
    auto text = read_text_file(path, error);
    if (!text)
        return false;
    if (!add_report(*text, totals, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace kelvane
