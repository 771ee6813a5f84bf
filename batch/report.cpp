/*
 * Turns the records of a run into text, as JSON for scripts and as escaped lines for people. The
 * JSON lines pass names through json_string, which copies valid UTF-8 and gives each invalid byte
 * an escape of its own, so that a name in any encoding can be restored. report_line and
 * placing_line share that path and the frame field. The lines for people go through escape_field
 * instead, and report_refusal decides whether a report may be created at a path at all.
 */
#include "batch/report.h"

#include "batch/row_text.h"
#include "platform/file_system.h"
#include "platform/paths.h"

#include <cerrno>

namespace kelvane {

namespace {

// The length of the UTF-8 sequence at the start of the bytes, or 0 when
// they start none (a stray continuation byte, an overlong form, a
// surrogate, beyond U+10FFFF, cut short).
std::size_t utf8_length(const unsigned char* bytes, std::size_t left)
{
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    // For leads of three and four bytes, overlong forms, surrogates and values past U+10FFFF show
    // in the second byte, so only its range is narrowed below.
    unsigned low = 0x80;
    unsigned high = 0xBF;  // the range of the byte after the lead
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms of ASCII, so the two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 80 would be overlong, so E0 needs A0 or more; ED A0 80 would be the surrogate
        // U+D800, so ED stops at 9F.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 80 80 80 would be overlong, and F4 90 80 80 would be U+110000, one past the last code
        // point.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first: with one byte left, bytes[1] is no longer part of the text.
    if (left < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return 0;
    return length;
}

void append_u_escape(std::string& quoted, unsigned code)
{
    static const char hex[] = "0123456789abcdef";
    quoted += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        quoted += hex[(code >> shift) & 15];
}

std::string json_string(const std::string& text)
{
    std::string quoted = "\"";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = bytes[at];
        switch (byte) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        case '\r': quoted += "\\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                append_u_escape(quoted, byte);
            } else if (const std::size_t length = utf8_length(bytes + at, text.size() - at); length != 0) {
                quoted.append(text, at, length);
                // The step over the whole sequence is made here, and continue leaves out the
                // single step at the end of the loop.
                at += length;
                continue;
            } else {
                // Byte 0xFF gives 0xDC00 + 0xFF = 0xDCFF.
                append_u_escape(quoted, invalid_byte_surrogate + byte);
            }
        }
        ++at;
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

// ,"frame":N for a frame of a file converted frame by frame; nothing for a
// whole file, whose records are as they always were.
std::string frame_field(std::uint32_t frame) { return frame ? ",\"frame\":" + std::to_string(frame) : ""; }

}  // namespace

std::string report_line(const t_file_record& record, std::optional<std::uint64_t> output_size)
{
    const bool failed = record.failure.failed();
    return "{\"input\":" + json_string(record.input) +
           ",\"output\":" + (record.output.empty() ? std::string("null") : json_string(record.output)) +
           ",\"status\":\"" + status_name(record.outcome()) + "\"" + ",\"code\":\"" +
           failure_code(record.failure.reason) + "\"" +
           ",\"reason\":" + (failed ? json_string(failure_text(record.failure)) : std::string("null")) +
           ",\"milliseconds\":" + std::to_string(record.milliseconds) +
           ",\"size\":" + (output_size ? std::to_string(*output_size) : std::string("null")) + ",\"warning\":" +
           (record.failure.warning != t_warning::none ? json_string(warning_text(record.failure.warning))
                                                      : std::string("null")) +
           frame_field(record.frame) + "}\n";
}

std::string placing_line(const std::string& input, const std::string& output, std::uint32_t frame)
{
    return "{\"input\":" + json_string(input) + ",\"output\":" + json_string(output) + frame_field(frame) + "}\n";
}

std::optional<t_failure> report_refusal(const std::string& path)
{
    switch (platform::entry_kind_of(path)) {
    case platform::entry_kind::failed: {
        // errno has to be read before another call can change it. ENOENT means that the name is
        // free, the one case that can end without a refusal.
        if (errno != ENOENT)
            return write_failure(errno);
        const std::string folder = directory_part(path);
        // A path without a folder part is looked up in the current folder.
        if (platform::stat_path(folder.empty() ? "." : folder) != platform::path_type::folder)
            return write_failure(ENOENT);
        return std::nullopt;
    }
    case platform::entry_kind::link: return make_failure(failure_reason::output_is_link, path);
    case platform::entry_kind::regular_file: return make_failure(failure_reason::report_exists, path);
    case platform::entry_kind::folder:
    case platform::entry_kind::other: break;
    }
    return make_failure(failure_reason::output_not_regular, path);
}

std::string escaped_failure_line(const std::string& name, const std::string& reason)
{
    // Both parts are escaped before they are joined, so the line feed added here is the only one
    // in the line.
    return escape_field(name) + ": " + escape_field(reason) + "\n";
}

void print_failures(std::FILE* stream, const t_run_result& result, text_language language)
{
    for (const auto& file : result.files) {
        // A failure goes before a warning, so a file gives one line at most.
        if (file.failure.failed())
            std::fputs(escaped_failure_line(file.input, failure_text(file.failure, language)).c_str(), stream);
        else if (file.failure.warning != t_warning::none)
            std::fputs(escaped_failure_line(file.input, warning_text(file.failure.warning, language)).c_str(), stream);
    }
}

}  // namespace kelvane
