#include "batch/options.h"

namespace kelvane {

const char* const batch_usage =
    "Usage: kelvane-batch [OPTIONS] INPUT_FOLDER OUTPUT_FOLDER\n"
    "       kelvane-batch --list [OPTIONS] INPUT_FOLDER\n"
    "\n"
    "Converts every image of INPUT_FOLDER that the input filter lists into\n"
    "OUTPUT_FOLDER, with the settings of the Kelvane window program.\n"
    "\n"
    "Options:\n"
    "  --settings FILE       settings file to read (default: kelvane.ini of the\n"
    "                        window program beside this program); never written\n"
    "  --set KEY=VALUE       override one setting by its settings-file key, read\n"
    "                        as the settings file is read (repeatable), e.g.\n"
    "                        --set OFmt=1 --set Size=800 --set Resize=1\n"
    "  --name-base TEXT      text before the number of numbered names (SetName=1)\n"
    "  --comment TEXT        comment written into PNG and JPEG output (Comment=1)\n"
    "  --save-settings FILE  write the settings in effect to FILE and exit\n"
    "  --report FILE         write one JSON object a line per file taken up:\n"
    "                        input, output (null when none), status (converted,\n"
    "                        skipped, failed), code, reason (null when\n"
    "                        converted), milliseconds\n"
    "  --list                print the file list: name, size, date, attributes,\n"
    "                        tab-separated, one row a line\n"
    "  --dry-run             print each file's output name (input, tab, output;\n"
    "                        empty when it would not be saved); write nothing\n"
    "  --files-from FILE     convert the files named in FILE (the --list output,\n"
    "                        one name a line, or names separated by NUL bytes),\n"
    "                        in its order, instead of listing INPUT_FOLDER\n"
    "  --shard K/N           convert only shard K (1 to N) of N: files are shared\n"
    "                        out by output name, so N runs into one folder give\n"
    "                        what one run gives\n"
    "  --shard auto          take K and N from a Slurm array job\n"
    "                        (SLURM_ARRAY_TASK_ID, ..._MIN, ..._COUNT or ..._MAX,\n"
    "                        ..._STEP) or a Kubernetes indexed Job\n"
    "                        (JOB_COMPLETION_INDEX with --shards N or\n"
    "                        KELVANE_SHARDS)\n"
    "  --shards N            the number of shards for --shard auto\n"
    "  --help                show this text\n"
    "\n"
    "The run prints its summary on standard output; folder errors, and a line\n"
    "\"NAME: reason\" for each file that failed or was skipped, go to standard\n"
    "error; a progress bar is drawn on standard error when it is a terminal.\n"
    "Ctrl-C stops after the current file.\n"
    "\n"
    "Exit status: 0 all files converted; 1 some failed; 2 nothing ran (usage,\n"
    "folder or no-files error); 130 stopped by Ctrl-C.\n";

std::optional<t_batch_options> parse_batch_options(const std::vector<std::string>& arguments, std::string& error)
{
    t_batch_options options;
    bool only_folders = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return false;
            }
            into = arguments[++i];
            return true;
        };
        if (only_folders || argument.empty() || argument[0] != '-' || argument == "-") {
            options.folders.push_back(argument);
        } else if (argument == "--") {
            only_folders = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--list") {
            options.list = true;
        } else if (argument == "--dry-run") {
            options.dry_run = true;
        } else if (argument == "--settings") {
            if (!value(options.settings_file))
                return std::nullopt;
        } else if (argument == "--save-settings") {
            if (!value(options.save_settings_file))
                return std::nullopt;
        } else if (argument == "--report") {
            if (!value(options.report_file))
                return std::nullopt;
        } else if (argument == "--name-base" || argument == "--comment") {
            std::string text;
            if (!value(text))
                return std::nullopt;
            (argument == "--comment" ? options.comment : options.name_base) = text;
        } else if (argument == "--files-from") {
            if (!value(options.files_from))
                return std::nullopt;
            if (options.files_from.empty()) {
                error = "--files-from needs a file";
                return std::nullopt;
            }
        } else if (argument == "--shard") {
            std::string text;
            if (!value(text))
                return std::nullopt;
            options.shard_auto = text == "auto";
            options.shard.reset();
            if (!options.shard_auto && !(options.shard = parse_shard(text, error)))
                return std::nullopt;
        } else if (argument == "--shards") {
            std::string text;
            if (!value(text))
                return std::nullopt;
            if (!(options.shards = parse_shard_count(text))) {
                error = "--shards needs a number from 1, not " + text;
                return std::nullopt;
            }
        } else if (argument == "--set") {
            std::string assignment;
            if (!value(assignment))
                return std::nullopt;
            std::size_t equals = assignment.find('=');
            if (equals == std::string::npos || equals == 0) {
                error = "--set needs KEY=VALUE, not " + assignment;
                return std::nullopt;
            }
            options.overrides.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
        } else {
            error = "unknown option " + argument;
            return std::nullopt;
        }
    }
    if (options.help || !options.save_settings_file.empty())
        return options;
    if (options.shards && !options.shard_auto) {
        error = "--shards belongs to --shard auto";
        return std::nullopt;
    }
    const bool sharded = options.shard || options.shard_auto;
    if (options.list && (sharded || !options.files_from.empty())) {
        error = "--list shows the whole input folder; --shard and --files-from belong to a run or --dry-run";
        return std::nullopt;
    }
    std::size_t wanted = options.list ? 1 : 2;
    if (options.folders.size() != wanted) {
        error = options.list ? "--list needs INPUT_FOLDER" : "INPUT_FOLDER and OUTPUT_FOLDER are needed";
        return std::nullopt;
    }
    return options;
}

}  // namespace kelvane
