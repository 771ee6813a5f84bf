/*
 * Turns the command line into a t_batch_options record and builds the two help texts, driven by
 * one table of options. parse_batch_options finds each option's table entry and calls its take
 * function, which stores a field or appends key and value pairs to the overrides; batch_main
 * applies these in order on top of the settings file. Options are checked against each other only
 * after the last argument, so --shards may come before the --shard auto it belongs to. --quality
 * and --lossless wait longer still: format_assignments turns them into keys once the output format
 * is settled. A refusal comes back as false or an empty optional, with its text in error.
 */
#include "batch/options.h"

#include "batch/messages.h"
#include "batch/setting_values.h"
#include "records/failure.h"
#include "records/settings_keys.h"
#include "run/name_pattern.h"

#include <algorithm>
#include <array>
#include <strings.h>

namespace kelvane {

namespace {

using t_assignments = std::vector<std::pair<std::string, std::string>>;

// "--OPTION (KEY)", how a message names the setting an option gave.
std::string option_and_key(const t_batch_option& option, const char* key)
{
    // For --scale and the key Size this gives "--scale (Size)".
    return "--" + std::string(option.long_name) + " (" + key + ")";
}

// Adds the option's settings to the overrides: its key with value, then its
// fixed assignments.
void add_settings(const t_batch_option& option, const std::string& value, t_batch_options& options)
{
    // An option made of fixed assignments alone has a null key, and its value is then left out.
    if (option.settings.key)
        options.overrides.emplace_back(option.settings.key, value);
    // A place that value_to, word_to or sets left unused has a null key and is skipped. The fixed
    // ones follow the option's own key: --rotate left appends TurnPos=0, then Turn=1.
    for (const t_option_assignment& fixed : option.settings.fixed)
        if (fixed.key)
            options.overrides.emplace_back(fixed.key, fixed.value);
}

// A friendly option's settings: its value, one of its words or as its key
// allows, and the fixed assignments.
bool settings_assignments(const t_batch_option& option, const std::string& value, t_batch_options& options,
                          std::string& error)
{
    const t_option_settings& settings = option.settings;
    // No key means a switch such as --sharpen. Its value is empty, since the parser refuses one,
    // so there is nothing to check.
    if (!settings.key) {
        add_settings(option, value, options);
        return true;
    }
    // A key without words, such as Level or Threads, is held to the rule of the key itself. --set
    // makes the same check, so both ways of giving the key accept the same values.
    if (settings.words.empty()) {
        if (auto problem = check_setting_value(settings.key, value, option_and_key(option, settings.key))) {
            error = *problem;
            return false;
        }
        add_settings(option, value, options);
        return true;
    }
    // Gathered while searching, so that when no word matches the message can list every one, the
    // alternative spellings included.
    std::string allowed;
    for (const t_option_word& word : settings.words) {
        if (strcasecmp(value.c_str(), word.word) == 0) {
            // The settings get the word's value, not the word: --format JPG matches jpg in any
            // case and appends OFmt=2.
            add_settings(option, word.value, options);
            return true;
        }
        allowed += (allowed.empty() ? "" : ", ") + std::string(word.word);
    }
    error = fill(translate("invalid value '{1}' for {2}: allowed: {3}"),
                 {value, option_and_key(option, settings.key), allowed});
    return false;
}

// One function per bool field, made from the member pointer, with the parameters all take
// functions share so that the table can name it beside them. It cannot fail, and giving the switch
// twice changes nothing.
template <bool t_batch_options::*field>
bool take_switch(const t_batch_option&, const std::string&, t_batch_options& options, std::string&)
{
    options.*field = true;
    return true;
}

// Stores the value unchecked; the last one given wins. The auto parameter lets it serve plain
// strings such as settings_file as well as optional fields such as quality. For the plain strings
// an empty value later reads as an option not given, because they are tested with empty().
template <auto field>
bool take_text(const t_batch_option&, const std::string& value, t_batch_options& options, std::string&)
{
    options.*field = value;
    return true;
}

// A side of a size option, 1 to highest: size 0 is "no shrinking", which
// none of the size options means.
bool side_allowed(const t_batch_option& option, const std::string& text, const char* key, int highest,
                  std::string& error)
{
    // The same bound goes into the check and into the range the message shows: with 99, from
    // --scale, that is "1 to 99".
    if (auto problem = check_whole_number(text, option_and_key(option, key), 1, highest,
                                          fill(translate("{1} to {2}"), {"1", std::to_string(highest)}))) {
        error = *problem;
        return false;
    }
    return true;
}

// WxH, for --fit and --size: the box the picture shrinks to fit in.
bool take_fit(const t_batch_option& option, const std::string& value, t_batch_options& options, std::string& error)
{
    // Only a lower-case x divides the sides: 1600x1200 splits at index 4 into 1600 and 1200. The
    // first x counts, so whatever follows a second one stays in the height and is left to the
    // number check.
    const std::size_t by = value.find('x');
    if (by == std::string::npos) {
        error = fill(translate("invalid value '{1}' for {2}: allowed: WxH, such as 1600x1200"),
                     {value, "--" + std::string(option.long_name)});
        return false;
    }
    const std::string width = value.substr(0, by);
    const std::string height = value.substr(by + 1);
    if (!side_allowed(option, width, "Size", largest_shrink_size, error) ||
        !side_allowed(option, height, "BoxHeight", largest_shrink_size, error))
        return false;
    // Reached only when both sides have passed, so a refused height leaves no width behind in the
    // overrides. Vertical 4 selects the box, and Resize goes with it as with --size N and --scale.
    // A --by given before is overruled by this Vertical; one given after replaces it. The keys are
    // written out because the --fit entry has none of its own and --size WxH comes here with
    // different ones.
    options.overrides.insert(options.overrides.end(),
                             {{"Size", width}, {"BoxHeight", height}, {"Vertical", "4"}, {"Resize", "1"}});
    return true;
}

// Any x sends the value to take_fit, whose messages still name --size because the same option is
// passed on. A plain 800 appends Size=800 and Resize=1 but no Vertical, so the side it measures
// stays the one that --by, another option or the settings file gives.
bool take_size(const t_batch_option& option, const std::string& value, t_batch_options& options, std::string& error)
{
    if (value.find('x') != std::string::npos)
        return take_fit(option, value, options, error);
    if (!side_allowed(option, value, option.settings.key, largest_shrink_size, error))
        return false;
    add_settings(option, value, options);
    return true;
}

// The percent sign may be left out, and only one is dropped: 50% and 50 both append Size=50,
// Vertical=5 and Resize=1. The test for an empty value comes first because back() on an empty
// string is undefined.
bool take_scale(const t_batch_option& option, const std::string& value, t_batch_options& options, std::string& error)
{
    // The percentage is the size under Vertical 5; 100 would not shrink.
    const std::string percent = !value.empty() && value.back() == '%' ? value.substr(0, value.size() - 1) : value;
    // The limit of 99 has to be given here: the key is the same Size that --size fills with
    // pixels, where larger numbers are allowed.
    if (!side_allowed(option, percent, option.settings.key, 99, error))
        return false;
    add_settings(option, percent, options);
    return true;
}

// Parses the pattern only to refuse a bad one early, before any folder is looked at. The parsed
// form is dropped; the text itself goes into the overrides as NamePattern, followed by SetName=2.
bool take_name(const t_batch_option& option, const std::string& value, t_batch_options& options, std::string& error)
{
    t_name_pattern pattern;
    if (const t_pattern_check check = parse_name_pattern(value, pattern); check.problem != t_pattern_problem::none) {
        error = fill(translate("invalid name pattern '{1}': {2}"), {value, pattern_problem_text(check, true)});
        return false;
    }
    add_settings(option, value, options);
    return true;
}

// The base goes into a field of its own, not into the overrides; read_run_settings copies it into
// the settings, cut to name_base_limit. The explicit length 2 in the search set matters: without
// it the string would end at the NUL, and only the slash would be looked for.
bool take_name_base(const t_batch_option&, const std::string& value, t_batch_options& options, std::string& error)
{
    // A name base is part of a file name: it must not lead out of the output folder.
    if (value.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        // Failure reasons carry their own Japanese instead of going through translate, so the
        // language is chosen here to match the catalog in use.
        error = failure_text(make_failure(failure_reason::name_base_refused, value),
                             messages_in_japanese() ? text_language::japanese : text_language::english);
        return false;
    }
    options.name_base = value;
    return true;
}

bool take_files_from(const t_batch_option&, const std::string& value, t_batch_options& options, std::string& error)
{
    // An empty files_from stands for "not given" both in the checks of parse_batch_options and in
    // batch_jobs. If it were let through, --files-from= would convert the whole input folder
    // instead of a list.
    if (value.empty()) {
        error = translate("--files-from needs a file");
        return false;
    }
    options.files_from = value;
    return true;
}

bool take_shard(const t_batch_option&, const std::string& value, t_batch_options& options, std::string& error)
{
    // Each --shard replaces the one before it, in either form: 2/8 and then auto leaves shard_auto
    // set and shard empty, auto and then 2/8 the reverse. At most one of the two is ever set.
    options.shard_auto = value == "auto";
    options.shard.reset();
    // auto is only noted here; choose_shard reads the scheduler's variables later. Otherwise the
    // assignment is also the test: an empty result from parse_shard is a refusal, with the reason
    // in error.
    return options.shard_auto || (options.shard = parse_shard(value, error));
}

bool take_shards(const t_batch_option&, const std::string& value, t_batch_options& options, std::string& error)
{
    // Here too the assignment is the test. Whether --shard auto was given as well is left to
    // parse_batch_options, since that option may still follow this one.
    if (!(options.shards = parse_shard_count(value))) {
        error = fill(translate("--shards needs a number from 1, not {1}"), {value});
        return false;
    }
    return true;
}

bool take_set(const t_batch_option&, const std::string& value, t_batch_options& options, std::string& error)
{
    // The first equals sign divides, so the value may hold more of them: NamePattern=a=b gives the
    // key NamePattern and the value a=b.
    const std::size_t equals = value.find('=');
    // A missing equals sign and an empty key are refused here; an empty value goes on to the key's
    // own check.
    if (equals == std::string::npos || equals == 0) {
        error = fill(translate("--set needs KEY=VALUE, not {1}"), {value});
        return false;
    }
    std::string key = value.substr(0, equals);
    std::string setting = value.substr(equals + 1);
    if (auto problem = check_setting_value(key, setting, key)) {
        error = *problem;
        return false;
    }
    // The overrides keep the order of the command line, so in --size 800 --set Size=500 the 500 is
    // applied last. Folder keys such as ISPath travel in the same list, and read_run_settings
    // tells them apart.
    options.overrides.emplace_back(std::move(key), std::move(setting));
    return true;
}

// Several words may share a value: jpeg, jpg and jpe all give 2. The order here is the order in
// which a refusal lists the words.
const t_option_word format_words[] = {{"bmp", "0"}, {"png", "1"},         {"jpeg", "2"},    {"jpg", "2"},
                                      {"jpe", "2"}, {"jpeg-rotate", "3"}, {"webp", "4"},    {"avif", "5"},
                                      {"jxl", "6"}, {"jpegxl", "6"},      {"jpeg-jxl", "7"}};
// Vertical has two more values without a word here, 4 from --fit and 5 from --scale, since each of
// them comes with a Size of another meaning.
const t_option_word side_words[] = {{"width", "0"}, {"height", "1"}, {"long", "2"}, {"short", "3"}};
const t_option_word raw_words[] = {{"developed", "0"}, {"preview", "1"}};
// 180 is a word like the others, compared as text; the value stored for it is 1, not the angle.
const t_option_word turn_words[] = {{"left", "0"}, {"180", "1"}, {"right", "2"}};

// A friendly option's settings: its value to key, or one of its words'
// values, then the assignments made besides; or fixed assignments alone.
constexpr t_option_settings value_to(const char* key, t_option_assignment also = {}, t_option_assignment more = {})
{
    // The empty list of words is what makes settings_assignments fall back on the key's own check.
    return {key, {}, {also, more}};
}
constexpr t_option_settings word_to(const char* key, std::span<const t_option_word> words,
                                    t_option_assignment also = {})
{
    // The span points at the word array and copies nothing, so the array must live as long as the
    // table does; the ones above do, being at namespace scope.
    return {key, words, {also, {}}};
}
constexpr t_option_settings sets(t_option_assignment first, t_option_assignment second = {})
{
    // The null key tells settings_assignments that there is no value to check, only assignments to
    // add.
    return {nullptr, {}, {first, second}};
}

// Every option in the order of the usage text, each with what it does.
const t_batch_option options_table[] = {
    {'f', "format", option_value::required, "FORMAT",
     for_catalog("output format: bmp, png, jpeg (jpg), jpeg-rotate (lossless JPEG rotation), webp, avif, jxl, or "
                 "jpeg-jxl (a JPEG input recompressed into JPEG XL without loss); any case"),
     settings_assignments, word_to("OFmt", format_words)},
    // Checked against the key of the output format in effect (format_assignments).
    {'q', "quality", option_value::required, "N",
     for_catalog("quality of JPEG (1 to 100), WebP, AVIF or JPEG XL (0 to 100) output"),
     take_text<&t_batch_options::quality>},
    {0, "lossless", option_value::none, "", for_catalog("lossless WebP, AVIF or JPEG XL output"),
     take_switch<&t_batch_options::lossless>},
    {0, "level", option_value::required, "N", for_catalog("PNG compression level, 0 to 9"), settings_assignments,
     value_to("Level")},
    {'s', "size", option_value::required, "N",
     for_catalog("shrink to N pixels (1 to 9999) wide, or along the side --by gives, keeping the aspect ratio; "
                 "WxH is --fit WxH"),
     take_size, value_to("Size", {"Resize", "1"})},
    {0, "by", option_value::required, "SIDE",
     for_catalog("the side --size gives: width, height, long (the longer side) or short (the shorter side)"),
     settings_assignments, word_to("Vertical", side_words)},
    {0, "fit", option_value::required, "WxH",
     for_catalog("shrink to fit within W by H pixels (1 to 9999 each), keeping the aspect ratio"), take_fit},
    {0, "scale", option_value::required, "N%", for_catalog("shrink both sides to N percent (1 to 99)"), take_scale,
     value_to("Size", {"Vertical", "5"}, {"Resize", "1"})},
    {0, "quick", option_value::none, "",
     for_catalog("shrink quickly: whole pixels averaged, which leaves fine detail and edges jagged (aliased)"),
     settings_assignments, sets({"Quick", "1"})},
    {0, "exact", option_value::none, "",
     for_catalog("shrink exactly: every pixel averaged by its area, the better picture (the settings' default is "
                 "--quick)"),
     settings_assignments, sets({"Quick", "0"})},
    {0, "fast", option_value::none, "",
     for_catalog("shrink while loading: JPEG, WebP, HEIF and AVIF read at a reduced scale, then averaged exactly by "
                 "area; much faster for small outputs, nearly the --exact picture"),
     settings_assignments, sets({"Quick", "2"})},
    {0, "rotate", option_value::required, "TURN", for_catalog("rotate: left, right or 180"), settings_assignments,
     word_to("TurnPos", turn_words, {"Turn", "1"})},
    {0, "sharpen", option_value::none, "", for_catalog("sharpen"), settings_assignments, sets({"Sharp", "1"})},
    {0, "raw", option_value::required, "WHAT",
     for_catalog("camera raw files: developed (the default), or preview: the embedded preview JPEG when it is as "
                 "large as the output needs, much faster for small outputs"),
     settings_assignments, word_to("RawPreview", raw_words)},
    {0, "gray", option_value::none, "", for_catalog("grayscale PNG and JPEG output"), settings_assignments,
     sets({"PGray", "1"}, {"JGray", "1"})},
    {0, "progressive", option_value::none, "", for_catalog("progressive JPEG output"), settings_assignments,
     sets({"Progressive", "1"})},
    {0, "frames", option_value::none, "",
     for_catalog("one output per page or frame of a TIFF, GIF, WebP or HEIF file of several, named with the "
                 "frame number after the name (Frames=1)"),
     settings_assignments, sets({"Frames", "1"})},
    {0, "trim", option_value::none, "",
     for_catalog("lossless JPEG rotation cuts the edge blocks it cannot turn (Trim=1)"), settings_assignments,
     sets({"Trim", "1"})},
    {0, "keep-metadata", option_value::none, "", for_catalog("keep the EXIF, XMP and IPTC in the output (KeepExif=1)"),
     settings_assignments, sets({"KeepExif", "1"})},
    {0, "drop-gps", option_value::none, "", for_catalog("take the GPS location out of the kept metadata (DropGPS=1)"),
     settings_assignments, sets({"DropGPS", "1"})},
    {0, "overwrite", option_value::none, "", for_catalog("replace an output file that exists"), settings_assignments,
     sets({"Save", "1"})},
    {0, "skip", option_value::none, "", for_catalog("leave an output file that exists and skip its input"),
     settings_assignments, sets({"Save", "0"})},
    {0, "rename", option_value::none, "", for_catalog("save under another name when the output file exists"),
     settings_assignments, sets({"Save", "2"})},
    {0, "update", option_value::none, "",
     for_catalog("convert only files whose output is missing or older than the input; skip the others"),
     settings_assignments, sets({"Save", "3"})},
    {'j', "jobs", option_value::required, "N",
     for_catalog("convert up to N files at once (Threads): 0, the default, one per processor; 1 one after another; "
                 "the outputs are the same either way"),
     settings_assignments, value_to("Threads")},
    {0, "set", option_value::required, "KEY=VALUE",
     for_catalog("set one key of the settings file (repeatable; see --help-settings)"), take_set},
    {0, "settings", option_value::required, "FILE",
     for_catalog("settings file to read (default: the window program's); never written"),
     take_text<&t_batch_options::settings_file>},
    {0, "name-base", option_value::required, "TEXT",
     for_catalog("text before the number of numbered names (SetName=1)"), take_name_base},
    {0, "name", option_value::required, "PATTERN",
     for_catalog("name the outputs by PATTERN (SetName=2, NamePattern): text with the fields {name} (the input's "
                 "name without its extension), {n} (the running number, PNum digits from SNum), {date} or "
                 "{date:FORM} (when the picture was taken: its EXIF DateTimeOriginal, else the file's modification "
                 "time; FORM of %Y %y %m %d %H %M %S %j %% and other text, %Y-%m-%d when none), {w} and {h} (the "
                 "output's width and height); {{ and }} are braces; no \"/\" and no \"..\""),
     take_name, value_to("NamePattern", {"SetName", "2"})},
    {0, "comment", option_value::required, "TEXT", for_catalog("comment written into PNG and JPEG output (Comment=1)"),
     take_text<&t_batch_options::comment>},
    {0, "save-settings", option_value::required, "FILE", for_catalog("write the settings in effect to FILE and exit"),
     take_text<&t_batch_options::save_settings_file>},
    {0, "report", option_value::required, "FILE",
     for_catalog("write one JSON object a line per file taken up: input, output (null when none), status "
                 "(converted, skipped, failed), code, reason (null when converted), milliseconds, size (the output's "
                 "bytes), warning (null when none), as each file ends; a first line names the shard and the list, an "
                 "end line gives the counts"),
     take_text<&t_batch_options::report_file>},
    {0, "resume", option_value::required, "REPORT",
     for_catalog("go on from the --report of an earlier run of the same list and shard (killed, stopped or run "
                 "again): its files converted whose outputs are still there with their recorded size are not "
                 "converted again; the records go on in --report, else in REPORT. A --report that holds such "
                 "records already is gone on from by itself"),
     take_text<&t_batch_options::resume_file>},
    {0, "files-from", option_value::required, "FILE",
     for_catalog("convert the files named in FILE (the --list output, one name a line, or names separated by NUL "
                 "bytes), in its order, instead of listing the one INPUT folder; with -r the names are paths below "
                 "it, as --list -r prints them, and the outputs go into the same tree under OUTPUT_FOLDER"),
     take_files_from},
    {0, "shard", option_value::required, "K/N",
     for_catalog("convert only shard K (1 to N) of N: files are shared out by output name, so N runs into one "
                 "folder give what one run gives; 'auto' takes K and N from a Slurm array job "
                 "(SLURM_ARRAY_TASK_ID, ..._MIN, ..._COUNT or ..._MAX, ..._STEP) or a Kubernetes indexed Job "
                 "(JOB_COMPLETION_INDEX with --shards N or KELVANE_SHARDS)"),
     take_shard},
    {0, "shards", option_value::required, "N", for_catalog("the number of shards for --shard auto"), take_shards},
    {0, "summary", option_value::none, "",
     for_catalog("add up the --report files given instead of INPUTs, the shards of one run, into that run's "
                 "summary, failure lines and exit status"),
     take_switch<&t_batch_options::summary>},
    {0, "progress", option_value::none, "",
     for_catalog("with --summary: follow the reports as the shards write them, every 2 seconds: files done of the "
                 "list, rate and time left; the summary once every shard has ended"),
     take_switch<&t_batch_options::progress>},
    {'r', "recursive", option_value::none, "",
     for_catalog("convert the folders inside each input folder too, into the same tree under OUTPUT_FOLDER"),
     take_switch<&t_batch_options::recursive>},
    {'p', "parents", option_value::none, "", for_catalog("make OUTPUT_FOLDER (and its parents) when missing"),
     take_switch<&t_batch_options::make_output_folder>},
    {0, "list", option_value::none, "",
     for_catalog("print the file list (name, size, date, attributes; tab-separated) and exit"),
     take_switch<&t_batch_options::list>},
    {'n', "dry-run", option_value::none, "",
     for_catalog("print each file's output name (input, tab, output; empty when not saved); write nothing"),
     take_switch<&t_batch_options::dry_run>},
    {0, "null", option_value::none, "",
     for_catalog("end the rows of --list and --dry-run with NUL and print names as they are; without it, "
                 "backslashes, tabs, line feeds and other control bytes in names print as \\\\, \\t, \\n "
                 "and \\xHH"),
     take_switch<&t_batch_options::null_rows>},
    {0, "quiet", option_value::none, "", for_catalog("print no summary and no progress bar"),
     take_switch<&t_batch_options::quiet>},
    {'h', "help", option_value::none, "", for_catalog("show this text and exit"), take_switch<&t_batch_options::help>},
    {0, "help-settings", option_value::none, "",
     for_catalog("show every settings key with its meaning, range and default"),
     take_switch<&t_batch_options::help_settings>},
    {0, "version", option_value::none, "", for_catalog("show the version and exit"),
     take_switch<&t_batch_options::version>},
};

// The name comes without its dashes and must match in full and in case: --qual and --Quality are
// both unknown. The pointer returned leads into the table, which lives as long as the program.
const t_batch_option* find_long(const std::string& name)
{
    for (const auto& option : options_table)
        if (name == option.long_name)
            return &option;
    return nullptr;
}

// Options without a short form hold 0 in short_name. No letter from the command line equals it,
// because an argument ends at its NUL.
const t_batch_option* find_short(char name)
{
    for (const auto& option : options_table)
        if (option.short_name == name)
            return &option;
    return nullptr;
}

}  // namespace

// A view, not a copy; it stays valid because the table lasts as long as the program.
std::span<const t_batch_option> batch_option_table() { return options_table; }

// read_run_settings calls this after applying the overrides, so output_format is the one in
// effect, whether it came from the settings file, --format or --set. Hence -q 90 -f webp and -f
// webp -q 90 both end as WebPQuality=90. The result is applied after the overrides and so wins
// over a --set of the same key.
std::optional<t_assignments> format_assignments(const t_batch_options& options, t_output_format output_format,
                                                std::string& error)
{
    // The null pointers do two jobs: they decide whether an option is refused for the format, and
    // which wording the refusal gets.
    struct t_format_keys {
        t_output_format format;
        const char* name;
        const char* quality;  // null: lossless only
        const char* lossless;  // null: lossy only, or lossless only
    };
    // The two formats made from a JPEG without loss take neither option, although plain JPEG takes
    // --quality and plain JPEG XL takes both.
    static const t_format_keys formats[] = {
        {t_output_format::bmp, "BMP", nullptr, nullptr},
        {t_output_format::png, "PNG", nullptr, nullptr},
        {t_output_format::jpeg, "JPEG", "Quality", nullptr},
        {t_output_format::jpeg_transform, "jpeg-rotate", nullptr, nullptr},
        {t_output_format::webp, "WebP", "WebPQuality", "WebPLossless"},
        {t_output_format::avif, "AVIF", "AVIFQuality", "AVIFLossless"},
        {t_output_format::jxl, "JPEG XL", "JXLQuality", "JXLLossless"},
        {t_output_format::jxl_from_jpeg, "jpeg-jxl", nullptr, nullptr},
    };
    const t_format_keys* keys = nullptr;
    // Each format has one entry, so going on after a match changes nothing.
    for (const t_format_keys& entry : formats)
        if (entry.format == output_format)
            keys = &entry;
    t_assignments assignments;
    // An empty list is a success with nothing to add; only std::nullopt is a refusal.
    if (!keys)
        return assignments;
    if (options.quality) {
        if (!keys->quality) {
            error = fill(translate("--quality does not apply to {1} output, which is lossless"), {keys->name});
            return std::nullopt;
        }
        // The range depends on the key, so the check has to wait until the format has chosen one.
        // By the usage text, 0 is a quality for WebP but not for JPEG, which starts at 1.
        if (auto problem = check_setting_value(keys->quality, *options.quality,
                                               "--quality (" + std::string(keys->quality) + ")")) {
            error = *problem;
            return std::nullopt;
        }
        assignments.emplace_back(keys->quality, *options.quality);
    }
    if (options.lossless) {
        if (!keys->lossless) {
            // A missing lossless key has two possible reasons, told apart by the quality key: JPEG
            // has one and is called lossy, PNG has none and is called lossless already.
            error = fill(keys->quality ? translate("--lossless does not apply to {1} output, which is lossy")
                                       : translate("--lossless does not apply to {1} output, which is lossless"),
                         {keys->name});
            return std::nullopt;
        }
        // Added beside the quality, not instead of it: with --quality 80 --lossless, WebP output
        // gets WebPQuality=80 and WebPLossless=1.
        assignments.emplace_back(keys->lossless, "1");
    }
    return assignments;
}

// Works in two stages: the loop takes each argument by itself, then the checks after it look at
// the options together and decide whether the positional arguments are reports, inputs, or inputs
// and an output folder. The first problem ends the parsing, so an unknown option is refused even
// beside --help.
std::optional<t_batch_options> parse_batch_options(const std::vector<std::string>& arguments, std::string& error)
{
    t_batch_options options;
    std::vector<std::string> positional;
    bool only_positional = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a lone "-" are too short to be options and count as positional, as
        // does everything after "--".
        if (only_positional || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            only_positional = true;
            continue;
        }
        if (argument[1] == '-') {
            // The first equals sign ends the name: --set=Size=800 gives the name set and the value
            // Size=800. The name's length is equals - 2 because the two dashes are not part of it.
            std::size_t equals = argument.find('=');
            std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const t_batch_option* option = find_long(name);
            if (!option) {
                error = fill(translate("unknown option {1}"), {"--" + name});
                return std::nullopt;
            }
            std::string value;
            // The equals sign alone is enough for a refusal, so --quiet= is refused although its
            // value is empty.
            if (option->value == option_value::none && equals != std::string::npos) {
                error = fill(translate("{1} takes no value"), {"--" + name});
                return std::nullopt;
            }
            if (option->value == option_value::required) {
                // An attached value counts even when it is empty: --comment= gives an empty
                // comment and does not reach for the next argument.
                if (equals != std::string::npos) {
                    value = argument.substr(equals + 1);
                } else if (i + 1 < arguments.size()) {
                    // The next argument is taken whatever it looks like, a leading dash included.
                    // Moving i on keeps the outer loop from reading it a second time.
                    value = arguments[++i];
                } else {
                    error = fill(translate("{1} needs a value"), {"--" + name});
                    return std::nullopt;
                }
            }
            if (!option->take(*option, value, options, error))
                return std::nullopt;
            continue;
        }
        // Short options, bundled (-rp) or with their value attached (-q90).
        for (std::size_t at = 1; at < argument.size(); ++at) {
            // Each letter is looked up in turn: -rpq90 takes r, then p, then q with the value 90.
            const t_batch_option* option = find_short(argument[at]);
            if (!option) {
                error = fill(translate("unknown option {1}"), {"-" + argument.substr(at, 1)});
                return std::nullopt;
            }
            std::string value;
            if (option->value == option_value::required) {
                // The whole rest of the argument is the value, and an equals sign is no divider
                // here: -q90 gives 90, -q=90 gives "=90".
                if (at + 1 < argument.size()) {
                    value = argument.substr(at + 1);
                } else if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                } else {
                    error = fill(translate("{1} needs a value"), {"-" + argument.substr(at, 1)});
                    return std::nullopt;
                }
                // The value has used up the rest of the argument. Without this step, -q90 would go
                // on to look for an option named 9.
                at = argument.size();
            }
            if (!option->take(*option, value, options, error))
                return std::nullopt;
        }
    }
    // These modes need neither an INPUT nor an OUTPUT_FOLDER, so they leave before the checks that
    // ask for them.
    if (options.help || options.help_settings || options.version || !options.save_settings_file.empty())
        return options;
    // An auto that a later --shard K/N replaced no longer counts, since take_shard has cleared
    // shard_auto by then.
    if (options.shards && !options.shard_auto) {
        error = translate("--shards belongs to --shard auto");
        return std::nullopt;
    }
    // True for K/N as well as for auto, whose shard is not known yet at this point.
    const bool sharded = options.shard || options.shard_auto;
    if (options.progress && !options.summary) {
        error = translate("--progress belongs to --summary");
        return std::nullopt;
    }
    // Only the options that shape a listing or a run are refused. A settings option such as --size
    // is accepted and has no effect, since batch_main goes to summary_mode before it reads any
    // settings.
    if (options.summary) {
        if (options.list || options.dry_run || options.recursive || sharded || !options.files_from.empty() ||
            !options.report_file.empty() || !options.resume_file.empty()) {
            error = translate("--summary takes only REPORT files");
            return std::nullopt;
        }
        if (positional.empty()) {
            error = translate("--summary needs at least one REPORT");
            return std::nullopt;
        }
        // Every positional argument is a report here, the last one included; output stays empty.
        options.reports = positional;
        return options;
    }
    // Neither mode converts anything, so there is no run in which the earlier records could go on.
    if ((options.list || options.dry_run) && !options.resume_file.empty()) {
        error = translate("--resume belongs to a run");
        return std::nullopt;
    }
    // Stands ahead of the count of arguments below, so that --list with --files-from gets this
    // message and not the one about a single INPUT folder.
    if (options.list && (sharded || !options.files_from.empty())) {
        error = translate("--list shows the whole input folder; --shard and --files-from belong to a run or --dry-run");
        return std::nullopt;
    }
    // Two means one INPUT and the OUTPUT_FOLDER. batch_jobs puts the listed names below the first
    // input alone, so without this test further inputs would be dropped in silence.
    if (!options.files_from.empty() && positional.size() != 2) {
        error = translate("--files-from names the files of one INPUT folder");
        return std::nullopt;
    }
    // With --list there is no output folder: every positional argument is an input and output
    // stays empty. batch_main skips prepare_output to match.
    if (options.list) {
        if (positional.empty()) {
            error = translate("--list needs an INPUT");
            return std::nullopt;
        }
        options.inputs = positional;
        return options;
    }
    // --dry-run passes through here as well and needs its OUTPUT_FOLDER, because the names it
    // previews are those the run would give in that folder.
    if (positional.size() < 2) {
        error = translate("an INPUT and an OUTPUT_FOLDER are needed");
        return std::nullopt;
    }
    // The last argument is the output folder: "a b out" gives the output out and the inputs a and
    // b. It has to be read before pop_back removes it; the size test above guarantees that at
    // least one input remains.
    options.output = positional.back();
    positional.pop_back();
    options.inputs = positional;
    return options;
}

std::string batch_usage()
{
    std::string text = translate("Usage: kelvane-batch [OPTION]... INPUT... OUTPUT_FOLDER\n"
                                 "       kelvane-batch --list [OPTION]... INPUT...\n"
                                 "       kelvane-batch --summary [--progress] REPORT...\n"
                                 "\n"
                                 "Converts the images of each INPUT into OUTPUT_FOLDER with the settings of\n"
                                 "the Kelvane window program. An INPUT is a file or a folder; of a folder,\n"
                                 "every image that the input filter lists.\n"
                                 "\n"
                                 "Options:\n");
    // The option rows come from the table the parser uses, in its order, so a new entry appears in
    // the usage text without a change here.
    for (const auto& option : options_table) {
        // Four spaces take the place of a short form such as "-q, ", which keeps the long names in
        // one column.
        std::string left = option.short_name ? std::string("-") + option.short_name + ", " : std::string("    ");
        left += std::string("--") + option.long_name;
        if (option.value == option_value::required)
            left += std::string(" ") + option.value_name;
        left = "  " + left;
        // Meanings start after 24 characters. The row for --quality is 17 long and is padded; the
        // one for --save-settings is 26, so its meaning goes on the next line behind 24 spaces. A
        // length of exactly 24 breaks as well, since no space would be left between the two.
        if (left.size() < 24)
            left.resize(24, ' ');
        else
            left += "\n" + std::string(24, ' ');
        // The table keeps the English meaning, and the lookup happens only here: the table exists
        // before batch_main opens the catalog.
        text += left + translate(option.meaning) + "\n";
    }
    text += translate("\n"
                      "Each option that names a setting stands for the --set assignments it makes;\n"
                      "the last one given wins. The run prints its summary on standard output; errors,\n"
                      "and a line \"NAME: reason\" for each file that failed or was skipped, go to\n"
                      "standard error; a progress bar (files done, rate, time left) is drawn on\n"
                      "standard error when it is a terminal. Ctrl-C, SIGTERM or SIGHUP starts no\n"
                      "further file; the files being converted are finished and counted. A second\n"
                      "one ends them at their next row or scan, counted as stopped. An output\n"
                      "reaches its name only complete, and a name another program took meanwhile\n"
                      "is never replaced.\n"
                      "\n"
                      "Exit status: 0 all files converted; 1 some failed; 2 nothing ran (usage,\n"
                      "input, folder, settings or no-files error); 130 stopped by Ctrl-C, SIGTERM\n"
                      "or SIGHUP.\n");
    return text;
}

// Joins two sources: setting_keys for the keys of the settings record, and rows written out below
// for the folder keys, which are held apart from that record.
std::string settings_help()
{
    std::string text = translate("Settings keys, for --set KEY=VALUE and the settings file (keys ignore case):\n");
    // Two lookups in one text: the word for empty is translated first and then set into the
    // translated "default {1}".
    const std::string empty_default = fill(translate("default {1}"), {translate("empty")});
    // key finds the help and shown is what gets printed. They differ for the folder histories,
    // where the help of IH0 serves the row "IH0 ... IH7". A key without help still gets its row,
    // with the meaning left blank.
    auto row = [&](const std::string& key, const std::string& shown, const std::string& range,
                   const std::string& default_text) {
        const t_key_help* help = find_key_help(key);
        std::string left = "  " + shown;
        // Pads to 16 characters, or to one more than a long name needs: "  Size" grows from 6 to
        // 16, while a name of 14 letters makes 16 with its indent and grows to 17. A space before
        // the meaning is thus certain.
        left.resize(std::max<std::size_t>(left.size() + 1, 16), ' ');
        text += left + (help ? translate(help->meaning) : "") + "\n" + std::string(16, ' ') + range + "; " +
                default_text + "\n";
    };
    std::string section;
    auto keys = setting_keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const t_setting_key& entry = keys[i];
        // A heading is written whenever the section changes, so setting_keys must keep the keys of
        // a section together; split up, a section would get its heading twice.
        if (section != entry.section) {
            section = entry.section;
            text += "\n[" + section + "]\n";
        }
        // The default takes one of three forms: the word for empty for a text key, colour_text for
        // a colour, and the plain number for the rest.
        row(entry.key, entry.key, allowed_values(entry.key),
            entry.text ? empty_default
                       : fill(translate("default {1}"),
                              {entry.colour ? colour_text(static_cast<std::uint32_t>(entry.default_value))
                                            : std::to_string(entry.default_value)}));
        // The folder keys close the Awin section.
        if (section == "Awin" && (i + 1 == keys.size() || section != keys[i + 1].section)) {
            // Written after the last Awin key and before the next heading. The condition tests for
            // the end of the list first, so keys[i + 1] is never read past it.
            for (const char* key : {"ISPath", "OSPath", "ILPath", "OLPath"})
                row(key, key, translate("any text"), empty_default);
            // One row stands for the eight keys of a history, which share meaning, range and
            // default.
            row("IH0", "IH0 ... IH7", translate("any text"), empty_default);
            row("OH0", "OH0 ... OH7", translate("any text"), empty_default);
        }
    }
    return text;
}

}  // namespace kelvane
