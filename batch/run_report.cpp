/*
 * Keeps a run's report on disk while the run goes on, and continues an earlier report of the same
 * shard. t_run_report::start takes the lock, carries over the records whose outputs are still
 * there and puts the first lines in place. Then started notes each output name in the lock file,
 * add writes records in the order the files started, and finish writes the end line.
 * t_report_events passes the run's events to these methods and keeps the first failure.
 */
#include "batch/run_report.h"

#include "batch/json_record.h"
#include "batch/messages.h"
#include "batch/report.h"
#include "batch/text_file.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "run/place_failure.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace kelvane {

namespace {

// Records put on the disk together: at most this many, or this long apart.
constexpr std::size_t sync_records = 64;
// Looked at only when a record is written; no timer syncs in between.
constexpr std::chrono::seconds sync_interval{1};

text_language message_language() { return messages_in_japanese() ? text_language::japanese : text_language::english; }

std::string cannot_write(const std::string& path, const t_failure& failure)
{
    return fill(translate("{1}: cannot write the report"), {path}) + ": " + failure_text(failure, message_language());
}

// started is not compared, because a run that goes on from a report has a start time of its own.
bool same_shard(const t_report_head& a, const t_report_head& b)
{
    return a.list == b.list && a.list_files == b.list_files && a.shard.index == b.shard.index &&
           a.shard.count == b.shard.count;
}

// The earlier report at path, when it is one of the head's list and
// shard; nothing, with the message in error, when it is not or cannot be
// read.
std::optional<t_report_text> earlier_report(const std::string& path, const t_report_head& head, std::string& error)
{
    t_report_text text;
    std::string unread;
    // A text that parses but has no first line is refused as well, since its shard and list are
    // unknown.
    if (!read_report(path, text, unread) || !text.head) {
        // Not a report of this program: like any other file, never replaced.
        error = cannot_write(path, make_failure(failure_reason::report_exists, path));
        return std::nullopt;
    }
    if (!same_shard(*text.head, head)) {
        error = fill(translate("{1}: a report of shard {2} of another list or shard count (this run is shard {3}); "
                               "a report never replaces a file"),
                     {path, shard_text(text.head->shard), shard_text(head.shard)});
        return std::nullopt;
    }
    return text;
}

// The outputs the run of the earlier report placed without writing their
// records (killed in between): its lock file's names, with no record,
// whose outputs are there; as records of converted files.
std::vector<t_report_record> placed_unrecorded(const std::string& lock_path, const t_report_text& earlier,
                                               const std::string& output_folder)
{
    std::vector<t_report_record> placed;
    std::string unread;
    auto text = read_text_file(lock_path, unread);
    if (!text)
        return placed;
    // Failed and skipped records count here too, so a file that has a record gets no second one
    // from the lock file.
    std::set<std::pair<std::string, std::uint32_t>> recorded;
    for (const auto& record : earlier.records)
        recorded.emplace(record.input, record.frame);
    for (std::size_t start = 0, end = 0; start < text->size(); start = end + 1) {
        end = text->find('\n', start);
        if (end == std::string::npos)
            break;  // cut short by the kill
        auto fields = parse_json_record(text->substr(start, end - start));
        if (!fields || !(*fields)["input"].is_string || !(*fields)["output"].is_string)
            continue;
        const std::string& input = (*fields)["input"].text;
        const std::string& output = (*fields)["output"].text;
        // The name is noted before the output takes it, so the note alone proves nothing: the
        // output has to be there.
        const auto size = platform::regular_file_size(output_folder + "/" + output);
        const auto frame = frame_of(*fields);
        // The key goes in last, once size and frame are known, so a note without its output does
        // not shut out a later one for the same file. A file noted twice is taken once.
        if (!size || !frame || !recorded.emplace(input, *frame).second)
            continue;
        t_report_record record{input, output, "converted", {}, {}, size, *frame, {}};
        const std::string line = report_line({input, output, {}, 0, *frame}, size);
        // report_line ends in a line feed, which the line of a record leaves out and start adds
        // again.
        record.line = line.substr(0, line.size() - 1);
        placed.push_back(std::move(record));
    }
    return placed;
}

}  // namespace

std::optional<t_run_report> t_run_report::start(const std::string& path, const std::string& resume_from,
                                                const t_report_head& head, const std::string& output_folder,
                                                std::string& error)
{
    const std::string source = resume_from.empty() ? path : resume_from;
    // A report here already is gone on from; nothing else is written over.
    const bool going_on = source == path && platform::entry_kind_of(path) == platform::entry_kind::regular_file;
    // When resume_from names another report, path itself has to be free.
    if (!going_on) {
        if (auto refused = report_refusal(path)) {
            error = cannot_write(path, *refused);
            return std::nullopt;
        }
    }
    // Checked before the lock, so that a file refused gets no lock beside it.
    const bool resuming = going_on || (!resume_from.empty() && platform::entry_exists(resume_from));
    if (resuming && !earlier_report(source, head, error))
        return std::nullopt;

    t_run_report report;
    report.output_folder_ = output_folder;
    const std::string lock_path = path + ".lock";
    switch (report.lock_.take(lock_path)) {
    case platform::lock_status::locked: break;
    case platform::lock_status::held_elsewhere:
        error = fill(translate("{1}: another run is writing this report now ({2} is locked); two runs of one shard "
                               "at once would convert its files twice, so this one does not start"),
                     {path, lock_path});
        return std::nullopt;
    case platform::lock_status::failed:
        error = cannot_write(lock_path, write_failure(report.lock_.error()));
        return std::nullopt;
    }

    std::string first = report_head_line(head);
    if (resuming) {
        // Read again under the lock: the run that held it may have added records.
        auto earlier = earlier_report(source, head, error);
        if (!earlier)
            return std::nullopt;
        // This is the lock file of the source, a different one from lock_path when the run resumes
        // from another report.
        for (auto& record : placed_unrecorded(source + ".lock", *earlier, output_folder))
            earlier->records.push_back(std::move(record));
        for (auto& record : earlier->records) {
            // A record is carried only while its output has the recorded size: with 900 bytes
            // there and 1000 in the record, it is left out. The record's size is tested first,
            // since no size would equal that of a missing file.
            if (record.status != "converted" || !record.size || record.output.empty() ||
                platform::regular_file_size(output_folder + "/" + record.output) != record.size)
                continue;
            std::pair key{record.input, record.frame};
            std::string line = record.line + "\n";
            // A second record of the same input and frame adds no line, so the new report holds
            // each carried one once.
            if (report.carried_.emplace(std::move(key), std::move(record)).second)
                first += line;
        }
    }

    // The first lines reach the name whole and synced, in place of the
    // earlier report when the run goes on from it.
    platform::OutputFile output = platform::OutputFile::create(directory_part(path));
    if (!output.is_open() || !output.file().write(first.data(), first.size())) {
        error = cannot_write(path, write_failure(output.is_open() ? output.file().error() : output.error()));
        return std::nullopt;
    }
    const std::string name = last_component(path);
    // A file that appeared at path after report_refusal looked is noticed here, as name_taken.
    const platform::place_status placed = going_on ? output.replace(name) : output.place_new(name);
    if (placed == platform::place_status::name_taken) {
        error = cannot_write(path, make_failure(failure_reason::report_exists, path));
        return std::nullopt;
    }
    if (const t_failure failure = place_failure(placed, output.error(), path); failure.failed()) {
        error = cannot_write(path, failure);
        return std::nullopt;
    }
    // Opened by name only now, so that later lines go to the file just placed and not to the one
    // it replaced.
    report.file_ = platform::GrowingFile::open(path);
    if (!report.file_.is_open()) {
        error = cannot_write(path, write_failure(report.file_.error()));
        return std::nullopt;
    }
    report.placing_ = platform::GrowingFile::open(lock_path, true);
    if (!report.placing_.is_open()) {
        error = cannot_write(lock_path, write_failure(report.placing_.error()));
        return std::nullopt;
    }
    report.synced_at_ = std::chrono::steady_clock::now();
    return report;
}

std::optional<t_file_record> t_run_report::converted_before(const std::string& relative, const std::string& input,
                                                            std::uint32_t frame) const
{
    auto found = carried_.find({relative + input, frame});
    // An output that does not begin with relative cannot be given as a name under it, so the file
    // counts as not converted.
    if (found == carried_.end() || !found->second.output.starts_with(relative))
        return std::nullopt;
    // With relative "a/", the output "a/b.png" comes back as "b.png", the form in which add takes
    // names.
    return t_file_record{input, found->second.output.substr(relative.size()), {}, 0, frame};
}

t_failure t_run_report::started(const std::string& relative, const std::string& input, const std::string& output_name,
                                std::uint32_t frame)
{
    // The empty line holds the file's place until add fills it.
    waiting_.push_back({relative + input, frame, {}});
    // If the run is killed after the output is placed but before its record is written,
    // placed_unrecorded finds the output by this line.
    if (!placing_.append(placing_line(relative + input, relative + output_name, frame)))
        return write_failure(placing_.error());
    return {};
}

t_failure t_run_report::add(const t_file_record& record, const std::string& relative)
{
    t_file_record named = record;
    named.input = relative + record.input;
    std::optional<std::uint64_t> size;
    if (!record.output.empty()) {
        named.output = relative + record.output;
        // A failed file's record gets no size, even when it names an output.
        if (!record.failure.failed())
            size = platform::regular_file_size(output_folder_ + "/" + named.output);
    }
    auto started = std::find_if(waiting_.begin(), waiting_.end(), [&](const t_waiting& file) {
        return file.line.empty() && file.input == named.input && file.frame == named.frame;
    });
    // A file refused before it started has its place after those started.
    if (started == waiting_.end())
        started = waiting_.insert(waiting_.end(), {named.input, named.frame, {}});
    started->line = report_line(named, size);
    t_failure failure;
    // Records leave only from the front. With A, B and C started and B done first, B waits; once A
    // is done, A and B are written and C keeps its place.
    while (!waiting_.empty() && !waiting_.front().line.empty() && !failure.failed()) {
        ++unsynced_;
        // The record about to be written is counted already, so the 64th since the last sync is
        // synced together with the 63 before it.
        const bool sync_now =
            unsynced_ >= sync_records || std::chrono::steady_clock::now() - synced_at_ >= sync_interval;
        failure = append(waiting_.front().line, sync_now);
        waiting_.pop_front();
    }
    return failure;
}

// To be called after the last add, because parse_report refuses a record that follows the end
// line.
t_failure t_run_report::finish(const t_report_end& end) { return append(report_end_line(end), true); }

t_failure t_run_report::append(const std::string& line, bool sync_now)
{
    if (!file_.append(line))
        return write_failure(file_.error());
    if (sync_now) {
        if (!file_.sync())
            return write_failure(file_.error());
        // Reset only after a sync that worked; after a failed one the next record asks for a sync
        // again.
        unsynced_ = 0;
        synced_at_ = std::chrono::steady_clock::now();
    }
    return {};
}

void t_report_events::note(const t_failure& written)
{
    // Later results, good or bad, do not replace the first failure.
    if (!failure.failed())
        failure = written;
}

void t_report_events::file_started(std::int32_t, const std::string& input_name, const std::string& output_name,
                                   std::uint32_t frame)
{
    if (report_)
        note(report_->started(relative, input_name, output_name, frame));
}

void t_report_events::file_done(const t_file_record& record)
{
    if (report_)
        note(report_->add(record, relative));
}

std::optional<t_file_record> t_report_events::converted_before(const std::string& input_name, std::uint32_t frame)
{
    // Without a report, no file counts as converted before.
    return report_ ? report_->converted_before(relative, input_name, frame) : std::nullopt;
}

}  // namespace kelvane
