// kelvane-batch: the conversion core on the command line, for scripts and
// for people without a desktop.
#include "batch/batch_events.h"
#include "batch/files_from.h"
#include "batch/inputs.h"
#include "batch/messages.h"
#include "batch/options.h"
#include "batch/setting_values.h"
#include "batch/report.h"
#include "batch/run_report.h"
#include "batch/summary_run.h"
#include "batch/row_text.h"
#include "run/folder_list.h"
#include "run/name_preview.h"
#include "run/plan.h"
#include "platform/paths.h"
#include "run/run.h"
#include "run/settings_file.h"
#include "formats/spi.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <new>
#include <set>
#include <strings.h>

namespace kelvane {

enum exit_status { all_converted = 0, some_failed = 1, nothing_ran = 2, interrupted = 130 };

namespace {

// The folder keys of the settings file live in the window's boxes, not in
// the settings record.
void set_folder_key(t_folder_settings& folders, const std::string& key, const std::string& value)
{
    auto is = [&](const char* name) { return strcasecmp(key.c_str(), name) == 0; };
    std::string text = value.substr(0, path_text_limit);
    if (is("ISPath"))
        folders.start_input = text;
    else if (is("OSPath"))
        folders.start_output = text;
    else if (is("ILPath"))
        folders.last_input = text;
    else if (is("OLPath"))
        folders.last_output = text;
    // strncasecmp, not toupper: a key's bytes may be negative chars.
    else if (strncasecmp(key.c_str(), "IH", 2) == 0)
        folders.input_history[key[2] - '0'] = text;
    else
        folders.output_history[key[2] - '0'] = text;
}

// A folder history as its box holds it: the items that are set, in order.
std::array<std::string, 8> compacted(const std::array<std::string, 8>& items)
{
    std::array<std::string, 8> result;
    std::size_t next = 0;
    for (const auto& item : items)
        if (!item.empty())
            result[next++] = item;
    return result;
}

std::string default_settings_path()
{
    std::string program = platform::executable_path();
    std::string folder = program.empty() ? std::string("./") : directory_part(program);
    return make_settings_path(folder + "kelvane", platform::config_home());
}

text_language message_language() { return messages_in_japanese() ? text_language::japanese : text_language::english; }

// One row of --list or --dry-run on standard output.
void print_row(std::initializer_list<std::string> fields, row_end end)
{
    const std::string row = format_row(fields, end);
    std::fwrite(row.data(), 1, row.size(), stdout);
}

void print_error(const std::string& message) { std::fprintf(stderr, "kelvane-batch: %s\n", message.c_str()); }

// --shard into the run's settings; false after a message when the
// scheduler's variables give no shard.
bool choose_shard(t_shard& run_shard, const t_batch_options& options)
{
    std::optional<t_shard_choice> shard = options.shard;
    if (options.shard_auto) {
        std::string error;
        shard = shard_from_environment([](const char* name) { return std::getenv(name); }, options.shards, error);
        if (!shard) {
            print_error(error);
            return false;
        }
    }
    if (shard) {
        run_shard.index = shard->index;
        run_shard.count = shard->count;
    }
    return true;
}

// A job's listing: the rows --list shows and the files a run converts.
struct t_job_listing {
    std::vector<t_list_row> rows;
    std::vector<std::string> files;
};

// The job's rows: the folder's listing, the --files-from list, or the named
// files alone.
t_job_listing list_job(const t_settings& settings, t_plugin_scan& plugins, const t_batch_job& job)
{
    t_job_listing listing;
    if (job.listed) {
        for (const auto& name : job.files)
            listing.rows.push_back({name, "", "", ""});
        listing.files = job.files;
        return listing;
    }
    if (job.files.empty()) {
        listing.rows = list_folder(settings, plugins, job.input_folder);
    } else {
        for (const auto& name : job.files) {
            std::vector<t_list_row> matches = list_pattern(job.input_folder + "/" + name);
            listing.rows.insert(listing.rows.end(), std::make_move_iterator(matches.begin()),
                                std::make_move_iterator(matches.end()));
        }
    }
    // A name with wildcards may have listed its neighbours too: they are
    // shown, not converted.
    const std::set<std::string> wanted(job.files.begin(), job.files.end());
    for (const auto& row : listing.rows)
        if (job.files.empty() || wanted.contains(row.name))
            listing.files.push_back(row.name);
    return listing;
}

// OUTPUT_FOLDER as it must be before a run: a folder, made with -p.
bool prepare_output(const t_batch_options& options)
{
    switch (platform::stat_path(options.output)) {
    case platform::path_type::folder: return true;
    case platform::path_type::file: print_error(fill(translate("{1}: not a folder"), {options.output})); return false;
    case platform::path_type::none: break;
    }
    if (!options.make_output_folder) {
        print_error(fill(translate("{1}: no such folder (-p makes it)"), {options.output}));
        return false;
    }
    if (options.dry_run)
        return true;
    if (!platform::make_folders(options.output)) {
        print_error(fill(translate("{1}: cannot make the folder"), {options.output}));
        return false;
    }
    return true;
}

// Numbered names go on from one job to the next that writes into the same
// output folder.
class t_numbering {
public:
    explicit t_numbering(const t_settings& settings) : first_(settings.name_start) {}
    void start(t_settings& settings, const t_batch_job& job)
    {
        settings.name_start = first_ + given_[job.output_folder];
    }
    void add(const t_batch_job& job, std::int32_t names) { given_[job.output_folder] += names; }

private:
    std::int32_t first_;
    std::map<std::string, std::int32_t> given_;
};

// Each job's input and output names, as the run would give them; a missing
// output folder previews as an empty one.
int dry_run(t_session& session, const std::vector<t_batch_job>& jobs, const std::string& output, row_end end)
{
    std::int32_t files = 0;
    bool refused = false;
    t_numbering numbering(session.settings);
    std::set<std::string> refused_links;
    for (const auto& job : jobs) {
        const t_job_listing listing = list_job(session.settings, session.plugins, job);
        if (listing.rows.empty())
            continue;
        // As the run would refuse it.
        if (const auto link = linked_output_folder(job, output)) {
            if (refused_links.insert(*link).second)
                print_error(failure_text(make_failure(failure_reason::output_is_link, *link), message_language()));
            continue;
        }
        numbering.start(session.settings, job);
        t_run_request request{job.input_folder, job.output_folder, listing.files};
        request.output_folder_to_be_made = true;
        const t_name_preview preview = preview_names(session, request);
        if (preview.refusal != t_refusal::none) {
            print_refusal(request, preview.refusal, preview.pattern, session.settings.name_pattern);
            refused = true;
        }
        for (const auto& [input_name, output_name] : preview.rows)
            print_row({job.relative + input_name, output_name.empty() ? "" : job.relative + output_name}, end);
        files += static_cast<std::int32_t>(preview.rows.size());
        numbering.add(job, session.run.shard.count > 1 ? static_cast<std::int32_t>(listing.files.size())
                                                       : preview.named_files);
    }
    if (refused || files == 0)
        return nothing_ran;
    return refused_links.empty() ? all_converted : some_failed;
}

// Adds one job's run to the whole: names below the input get their folder.
void add_result(t_run_result& total, t_run_result&& result, const std::string& relative)
{
    total.input_files += result.input_files;
    total.done_files += result.done_files;
    total.output_files += result.output_files;
    total.stopped = total.stopped || result.stopped;
    for (auto& record : result.files) {
        record.input = relative + record.input;
        if (!record.output.empty())
            record.output = relative + record.output;
        total.files.push_back(std::move(record));
    }
}

std::string joined(const std::vector<std::string>& texts)
{
    std::string result;
    for (const auto& text : texts)
        result += (result.empty() ? "" : " ") + text;
    return result;
}

// The files of every job, named below the INPUT as the report names them:
// the list the run's report is of.
std::vector<std::string> listed_names(const t_settings& settings, t_plugin_scan& plugins,
                                      const std::vector<t_batch_job>& jobs)
{
    std::vector<std::string> names;
    for (const auto& job : jobs)
        for (const auto& name : list_job(settings, plugins, job).files)
            names.push_back(job.relative + name);
    return names;
}

// The report of the run started, going on from an earlier one; nothing
// after a message when the run must not start.
std::optional<t_run_report> start_report(t_session& session, const std::vector<t_batch_job>& jobs,
                                         const t_batch_options& options)
{
    const std::vector<std::string> names = listed_names(session.settings, session.plugins, jobs);
    const t_report_head head{{session.run.shard.index, session.run.shard.count},
                             list_identity(names),
                             static_cast<std::int64_t>(names.size()),
                             static_cast<std::int64_t>(std::time(nullptr))};
    const std::string& path = options.report_file.empty() ? options.resume_file : options.report_file;
    std::string error;
    auto report = t_run_report::start(path, options.resume_file, head, options.output, error);
    if (!report)
        print_error(error);
    return report;
}

// --help, --help-settings and --version.
int show_help(const t_batch_options& options)
{
    std::fputs(options.version ? "kelvane-batch " KELVANE_VERSION "\n"
               : options.help  ? batch_usage().c_str()
                               : settings_help().c_str(),
               stdout);
    return all_converted;
}

// --summary: the shards' reports added up.
int summary_mode(const t_batch_options& options)
{
    switch (summarize_reports(options.reports, options.progress)) {
    case summary_outcome::all_converted: return all_converted;
    case summary_outcome::some_failed: return some_failed;
    case summary_outcome::not_whole_run: break;
    }
    return nothing_ran;
}

// The settings file with --set and the format options on top. False after
// a message.
bool read_run_settings(const t_batch_options& options, t_settings& settings, t_window_settings& window,
                       t_folder_settings& folders)
{
    std::string settings_path = options.settings_file.empty() ? default_settings_path() : options.settings_file;
    if (const t_failure refused = load_settings(settings_path, settings, window); refused.failed()) {
        print_error(failure_text(refused, message_language()));
        return false;
    }
    folders = load_folder_settings(settings_path);
    for (const auto& [key, value] : options.overrides) {
        if (is_folder_key(key))
            set_folder_key(folders, key, value);
        else
            set_setting(settings, window, key, value);
    }
    std::string refused_option;
    const auto format_keys = format_assignments(options, settings.output_format, refused_option);
    if (!format_keys) {
        print_error(refused_option);
        std::fputs(translate("Try 'kelvane-batch --help' for more information.\n"), stderr);
        return false;
    }
    for (const auto& [key, value] : *format_keys)
        set_setting(settings, window, key, value);
    settings.name_base = options.name_base.value_or("").substr(0, name_base_limit);
    return true;
}

// --save-settings: the settings file as the window would write it.
int save_settings_mode(const t_batch_options& options, t_settings& settings, const t_window_settings& window,
                       t_folder_settings folders)
{
    // The window's boxes as a first start of the window would fill them.
    folders.input_history = compacted(folders.input_history);
    folders.output_history = compacted(folders.output_history);
    folders.last_input = !options.inputs.empty()
                             ? options.inputs[0]
                             : start_up_folder(window.start_in_mode, folders.last_input, folders.start_input);
    folders.last_output = !options.output.empty()
                              ? options.output
                              : start_up_folder(window.start_out_mode, folders.last_output, folders.start_output);
    apply_size_limit(settings);
    const t_failure saved = save_settings(settings, window, folders, options.save_settings_file);
    if (!saved.failed())
        return all_converted;
    print_error(fill(translate("{1}: cannot write the settings file"), {options.save_settings_file}) + ": " +
                failure_text(saved, message_language()));
    return nothing_ran;
}

// The jobs of INPUT..., with -r and --files-from. Nothing after a message.
std::optional<std::vector<t_batch_job>> batch_jobs(const t_batch_options& options)
{
    std::string error;
    // A list names the files, and with -r their folders: no folder is walked.
    auto jobs = plan_jobs(options.inputs, options.output, options.recursive && options.files_from.empty(), error);
    if (!jobs) {
        print_error(error);
        return std::nullopt;
    }
    if (!options.files_from.empty()) {
        if (!jobs->front().files.empty()) {
            print_error(fill(translate("{1}: not a folder"), {options.inputs.front()}));
            return std::nullopt;
        }
        auto names = read_files_from(options.files_from, error, options.recursive);
        if (!names) {
            print_error(error);
            return std::nullopt;
        }
        jobs = listed_jobs(*names, options.inputs.front(), options.output);
    }
    return jobs;
}

// --list: each job's rows as the window lists them.
int list_mode(const t_settings& settings, t_plugin_scan& plugins, const std::vector<t_batch_job>& jobs, row_end end)
{
    for (const auto& job : jobs) {
        for (const auto& row : list_job(settings, plugins, job).rows)
            print_row({job.relative + row.name, row.size, row.date, row.attributes}, end);
    }
    return all_converted;
}

// The conversion of every job, the summary, the failures and the report.
int convert_mode(t_session& session, const std::vector<t_batch_job>& jobs, const t_batch_options& options)
{
    t_settings& settings = session.settings;
    std::optional<t_run_report> report;
    if (!options.report_file.empty() || !options.resume_file.empty()) {
        if (!(report = start_report(session, jobs, options)))
            return nothing_ran;
    }

    t_report_events events(report ? &*report : nullptr);
    events.show_progress = !options.quiet && platform::stderr_is_terminal();
    t_numbering numbering(settings);
    std::optional<t_run_result> total;
    std::set<std::string> refused_links;  // each said once, for all the subtree's jobs
    for (const auto& job : jobs) {
        const t_job_listing listing = list_job(settings, session.plugins, job);
        if (listing.files.empty())
            continue;
        if (const auto link = linked_output_folder(job, options.output)) {
            if (refused_links.insert(*link).second)
                print_error(failure_text(make_failure(failure_reason::output_is_link, *link), message_language()));
            continue;
        }
        if (platform::stat_path(job.output_folder) != platform::path_type::folder &&
            !platform::make_folders(job.output_folder)) {
            print_error(fill(translate("{1}: cannot make the folder"), {job.output_folder}));
            continue;
        }
        numbering.start(settings, job);
        const t_run_request request{job.input_folder, job.output_folder, listing.files};
        events.relative = job.relative;
        t_run_answer answer = start_batch(session, request, events);
        events.run_ended();
        release_image(session.image);
        if (answer.refusal != t_refusal::none) {
            print_refusal(request, answer.refusal, answer.pattern, settings.name_pattern);
            continue;
        }
        // A shard's next numbers follow every row of this job, the other
        // shards' rows included, as one run's would.
        numbering.add(job, session.run.shard.count > 1 ? static_cast<std::int32_t>(listing.files.size())
                                                       : answer.result.done_files);
        add_result(total.emplace(total.value_or(t_run_result{})), std::move(answer.result), job.relative);
        if (total->stopped)
            break;
    }
    t_failure report_failure = events.failure;
    if (report) {
        const t_run_result counts = total.value_or(t_run_result{});
        const t_failure ended = report->finish({counts.stopped ? report_end_kind::stopped : report_end_kind::complete,
                                                counts.input_files, counts.done_files, counts.output_files});
        if (!report_failure.failed())
            report_failure = ended;
    }
    if (!total) {
        if (refused_links.empty())
            print_error(fill(translate("{1}: no files to convert"), {joined(options.inputs)}));
        return nothing_ran;
    }
    if (!options.quiet)
        print_totals(total->input_files, total->output_files);
    print_failures(stderr, *total, message_language());
    if (report_failure.failed()) {
        print_error(fill(translate("{1}: cannot write the report"),
                         {options.report_file.empty() ? options.resume_file : options.report_file}) +
                    ": " + failure_text(report_failure, message_language()));
        return some_failed;
    }
    if (total->stopped)
        return interrupted;
    return every_file_converted(*total) && refused_links.empty() ? all_converted : some_failed;
}

}  // namespace

int batch_main(int argc, char** argv)
{
    // From the start, so that Ctrl-C while the folder is listed also stops cleanly.
    platform::catch_interrupt();
    start_translations();
    std::string error;
    auto parsed = parse_batch_options(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!parsed) {
        print_error(error);
        std::fputs(translate("Try 'kelvane-batch --help' for more information.\n"), stderr);
        return nothing_ran;
    }
    const t_batch_options& options = *parsed;
    if (options.help || options.help_settings || options.version)
        return show_help(options);
    if (options.summary)
        return summary_mode(options);

    t_settings settings;
    t_window_settings window;
    t_folder_settings folders;
    if (!read_run_settings(options, settings, window, folders))
        return nothing_ran;
    if (!options.save_settings_file.empty())
        return save_settings_mode(options, settings, window, std::move(folders));

    if (!options.list && !prepare_output(options))
        return nothing_ran;
    const std::optional<std::vector<t_batch_job>> jobs = batch_jobs(options);
    if (!jobs)
        return nothing_ran;
    const row_end rows_end = options.null_rows ? row_end::nul : row_end::line;
    t_plugin_scan plugins;
    // The shipped plug-ins come after those of the user's folder.
    plugins.program_folder = spi_program_folder();
    if (options.list)
        return list_mode(settings, plugins, *jobs, rows_end);

    t_image image;
    t_plan plan;
    t_run_state run;
    std::string comment = options.comment.value_or("").substr(0, comment_limit);
    t_session session{settings, plugins, image, plan, comment, run};
    if (!choose_shard(run.shard, options))
        return nothing_ran;
    if (options.dry_run)
        return dry_run(session, *jobs, options.output, rows_end);
    return convert_mode(session, *jobs, options);
}

}  // namespace kelvane

int main(int argc, char** argv)
{
    // Every failure is a message and an exit status, never an abort.
    try {
        return kelvane::batch_main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("kelvane-batch: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvane-batch: %s\n", error.what());
    }
    return kelvane::nothing_ran;
}
