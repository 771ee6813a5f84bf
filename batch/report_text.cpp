/*
 * Reads a report's text into its first line, records and end line, and writes the first and the
 * end line. parse_report turns each line into a map of fields and chooses by them: a report field
 * leads to parse_head, an end field to parse_end, and anything else to check_record. One wrong
 * line refuses the whole report, except a last line without its line feed, as a killed run leaves
 * it. The writers at the end and these readers have to keep the same field names and words.
 */
#include "batch/report_text.h"

#include "batch/json_record.h"
#include "batch/messages.h"
#include "batch/text_file.h"

#include <cstdio>

namespace kelvane {

namespace {

// Written into the first line and required when it is read back, so reports written under another
// name here are refused.
const char* const report_maker = "kelvane-batch";

const t_json_value* field(const t_json_record& fields, const char* name)
{
    // The pointer leads into the caller's map and is good only as long as that entry.
    auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
}

// A whole number field from 0, no larger than a file count or a time can be.
std::optional<std::int64_t> count_field(const t_json_record& fields, const char* name)
{
    const t_json_value* value = field(fields, name);
    // Eighteen digits reach 999999999999999999, below the 64-bit limit of 9223372036854775807, so
    // stoll cannot overflow and throw. A number in quotes, a sign and a fraction are refused.
    if (!value || value->is_string || value->text.empty() || value->text.size() > 18 ||
        value->text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(value->text);
}

std::optional<std::string> text_or_null(const t_json_value* value)
{
    return value && value->is_string ? std::optional<std::string>(value->text) : std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> frame_of(const t_json_record& fields)
{
    if (!field(fields, "frame"))
        return 0;
    // The field is there, so a value count_field refuses is an error and not the 0 of a whole
    // file; a written 0 is refused too.
    const auto frame = count_field(fields, "frame");
    if (!frame || *frame < 1 || *frame > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(*frame);
}

namespace {

// What is wrong with a record, or empty.
std::string check_record(const t_json_record& fields, t_report_record& record)
{
    const t_json_value* input = field(fields, "input");
    const t_json_value* output = field(fields, "output");
    const t_json_value* status = field(fields, "status");
    const t_json_value* reason = field(fields, "reason");
    if (!input || !input->is_string)
        return translate("no input name");
    if (!output || (!output->is_string && output->text != "null"))
        return translate("no output name or null");
    if (!status || !status->is_string ||
        (status->text != "converted" && status->text != "skipped" && status->text != "failed"))
        return translate("no status converted, skipped or failed");
    if (!reason || (!reason->is_string && reason->text != "null"))
        return translate("no reason or null");
    record.input = input->text;
    record.output = output->is_string ? output->text : "";
    record.status = status->text;
    record.reason = text_or_null(reason);
    // Unlike the reason, the warning may be missing, which reads the same as null.
    record.warning = text_or_null(field(fields, "warning"));
    // A size that is null, missing or no whole number leaves the record without one; the record
    // itself is still accepted.
    if (auto size = count_field(fields, "size"))
        record.size = static_cast<std::uint64_t>(*size);
    const auto frame = frame_of(fields);
    if (!frame)
        return translate("a frame that is not a whole number from 1");
    record.frame = *frame;
    return {};
}

std::optional<t_report_head> parse_head(const t_json_record& fields)
{
    const t_json_value* shard = field(fields, "shard");
    const t_json_value* list = field(fields, "list");
    auto list_files = count_field(fields, "list_files");
    auto started = count_field(fields, "started");
    if (!shard || !shard->is_string || !list || !list->is_string || list->text.empty() || !list_files || !started)
        return std::nullopt;
    // The message of parse_shard is dropped, as parse_report has one message for the whole first
    // line.
    std::string ignored;
    auto choice = parse_shard(shard->text, ignored);
    if (!choice)
        return std::nullopt;
    return t_report_head{*choice, list->text, *list_files, *started};
}

std::optional<t_report_end> parse_end(const t_json_record& fields)
{
    const t_json_value* end = field(fields, "end");
    auto input_files = count_field(fields, "input_files");
    auto done_files = count_field(fields, "done_files");
    auto output_files = count_field(fields, "output_files");
    if (!end || !end->is_string || (end->text != "complete" && end->text != "stopped") || !input_files || !done_files ||
        !output_files)
        return std::nullopt;
    return t_report_end{end->text == "complete" ? report_end_kind::complete : report_end_kind::stopped, *input_files,
                        *done_files, *output_files};
}

}  // namespace

bool parse_report(const std::string& text, t_report_text& into, std::string& error)
{
    // Filled apart from into, which stays as it was when a line is refused.
    t_report_text read;
    std::size_t start = 0;
    // Blank lines are counted too, so number is the line's place in the text, and a first line
    // below a blank one is refused.
    for (std::size_t number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        const bool whole = end != std::string::npos;
        if (!whole)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // For a last line without a line feed this is one past the size, which ends the loop.
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        auto fields = parse_json_record(line);
        std::string wrong;
        if (!fields) {
            wrong = translate("not one JSON object");
        } else if (field(*fields, "report")) {
            const t_json_value* maker = field(*fields, "report");
            read.head = maker->is_string && maker->text == report_maker ? parse_head(*fields) : std::nullopt;
            if (!read.head)
                wrong = translate("a first line without its shard, list, list_files and started");
            else if (number != 1)
                wrong = translate("a first line after line 1");
        } else if (field(*fields, "end")) {
            read.end = parse_end(*fields);
            if (!read.end)
                wrong = translate("an end line without its counts");
        } else if (read.end) {
            wrong = translate("a record after the end line");
        } else {
            t_report_record record;
            // A record found wrong may be filled in part by then; it is not kept.
            wrong = check_record(*fields, record);
            record.line = line;
            if (wrong.empty())
                read.records.push_back(std::move(record));
        }
        // Only a wrong line is dropped here: a last line that lacks nothing but its line feed has
        // been taken like the others.
        if (!wrong.empty() && !whole) {
            // Written when the run was killed: the file ends inside the line.
            read.last_line_cut = true;
            break;
        }
        if (!wrong.empty()) {
            error = fill(translate("line {1} is not a record of --report: {2}"), {std::to_string(number), wrong});
            return false;
        }
    }
    into = std::move(read);
    return true;
}

bool read_report(const std::string& path, t_report_text& into, std::string& error)
{
    auto text = read_text_file(path, error);
    if (!text)
        return false;
    if (!parse_report(*text, into, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string shard_text(const t_shard_choice& shard)
{
    // Index 0 of 4 is written as 1/4.
    return std::to_string(shard.index + 1) + "/" + std::to_string(shard.count);
}

std::string list_identity(const std::vector<std::string>& names)
{
    std::uint64_t hash = 14695981039346656037ull;
    // This is 64-bit FNV-1a: the byte goes in by exclusive or before the multiplication, and the
    // product wraps. A change here gives every list another identity, and reports written earlier
    // no longer match their list.
    auto add = [&](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (const auto& name : names) {
        for (char c : name)
            add(static_cast<unsigned char>(c));
        add(0);  // names cannot hold NUL: "ab","c" is not "a","bc"
    }
    // Sixteen digits and the closing NUL; the format pads with zeros, so a small hash has the same
    // length.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("fnv1a64:") + text;
}

std::string report_head_line(const t_report_head& head)
{
    // The list goes in unescaped: a text from list_identity holds only letters, digits and a
    // colon.
    return std::string("{\"report\":\"") + report_maker + "\",\"shard\":\"" + shard_text(head.shard) +
           "\",\"list\":\"" + head.list + "\",\"list_files\":" + std::to_string(head.list_files) +
           ",\"started\":" + std::to_string(head.started) + "}\n";
}

std::string report_end_line(const t_report_end& end)
{
    return std::string("{\"end\":\"") + (end.kind == report_end_kind::complete ? "complete" : "stopped") +
           "\",\"input_files\":" + std::to_string(end.input_files) +
           ",\"done_files\":" + std::to_string(end.done_files) +
           ",\"output_files\":" + std::to_string(end.output_files) + "}\n";
}

}  // namespace kelvane
