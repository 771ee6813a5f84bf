#include "batch/report.h"

#include "platform/file.h"

namespace kelvane {

namespace {

std::string json_string(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        case '\r': quoted += "\\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                static const char hex[] = "0123456789abcdef";
                quoted += "\\u00";
                quoted += hex[byte >> 4];
                quoted += hex[byte & 15];
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

const char* status_name(file_outcome outcome)
{
    switch (outcome) {
    case file_outcome::converted: return "converted";
    case file_outcome::skipped: return "skipped";
    case file_outcome::failed: break;
    }
    return "failed";
}

}  // namespace

std::string report_line(const t_file_record& record)
{
    const bool failed = record.failure.failed();
    return "{\"input\":" + json_string(record.input) +
           ",\"output\":" + (record.output.empty() ? std::string("null") : json_string(record.output)) +
           ",\"status\":\"" + status_name(record.outcome()) + "\"" + ",\"code\":\"" +
           failure_code(record.failure.reason) + "\"" +
           ",\"reason\":" + (failed ? json_string(failure_text(record.failure)) : std::string("null")) +
           ",\"milliseconds\":" + std::to_string(record.milliseconds) + "}\n";
}

bool write_report(const std::string& path, const t_run_result& result)
{
    auto file = platform::File::create(path);
    if (!file.is_open())
        return false;
    bool written = true;
    for (const auto& record : result.files) {
        const std::string line = report_line(record);
        written = written && file.write(line.data(), line.size());
    }
    return file.close() && written;
}

void print_failures(std::FILE* stream, const t_run_result& result, text_language language)
{
    std::fputs(failure_lines(result, language).c_str(), stream);
}

}  // namespace kelvane
