/*
 * Turns a failure record into text for people and a fixed code for scripts. Both come from one
 * constant table searched by reason: failure_text has the row's English pattern translated if
 * asked, then puts in the detail and appends the errno text, while failure_code returns the row's
 * code as it stands. Warnings have no row and get their text from a switch. write_failure goes the
 * other way, from an errno to a record that failure_text can word.
 */
#include "records/failure.h"

#include "platform/message_catalog.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace kelvane {

namespace {

// One row per reason. The code is never translated, so scripts can compare it whatever language
// the window shows.
struct t_reason_texts {
    failure_reason reason;
    const char* code;
    // "%s" stands for the detail; the catalog holds the other languages.
    const char* english;
};

// Rows are found by their reason, not by position, so their order is free except for the first:
// texts_of falls back on it.
constexpr t_reason_texts reason_texts[] = {
    {failure_reason::none, "none", for_catalog("converted")},
    {failure_reason::missing_file, "missing_file", for_catalog("file not found")},
    {failure_reason::unreadable_file, "unreadable_file", for_catalog("cannot read the file")},
    {failure_reason::not_a_file, "not_a_file", for_catalog("not a regular file")},
    {failure_reason::empty_file, "empty_file", for_catalog("empty file")},
    {failure_reason::unknown_format, "unknown_format", for_catalog("unknown image format")},
    {failure_reason::other_input_format, "other_input_format", for_catalog("not of the chosen input format")},
    {failure_reason::not_jpeg, "not_jpeg", for_catalog("not a JPEG file")},
    {failure_reason::unsupported, "unsupported", for_catalog("%s is not supported")},
    {failure_reason::damaged_header, "damaged_header", for_catalog("damaged file (header)")},
    {failure_reason::damaged_data, "damaged_data", for_catalog("damaged file (data)")},
    {failure_reason::too_large, "too_large", for_catalog("image too large for memory")},
    {failure_reason::too_many_scans, "too_many_scans", for_catalog("more than %s scans")},
    {failure_reason::too_many_pixels, "too_many_pixels",
     for_catalog("declares more pixels than PixPerByte allows for the file's size")},
    {failure_reason::stopped, "stopped", for_catalog("stopped before it was converted")},
    {failure_reason::plugin_failed, "plugin_failed", for_catalog("plug-in %s failed")},
    {failure_reason::encoder_failed, "encoder_failed", for_catalog("the %s encoder failed")},
    {failure_reason::temporary_file_failed, "temporary_file_failed", for_catalog("cannot create a temporary file")},
    {failure_reason::write_failed, "write_failed", for_catalog("cannot write the output")},
    {failure_reason::disk_full, "disk_full", for_catalog("disk full")},
    {failure_reason::write_refused, "write_refused", for_catalog("write refused")},
    {failure_reason::output_exists, "output_exists", for_catalog("skipped, %s exists")},
    {failure_reason::output_up_to_date, "output_up_to_date", for_catalog("skipped, %s is up to date")},
    {failure_reason::output_read_only, "output_read_only", for_catalog("%s is read-only")},
    {failure_reason::no_free_name, "no_free_name", for_catalog("no free name for %s")},
    {failure_reason::output_is_link, "output_is_link", for_catalog("%s is a symbolic link, never written through")},
    {failure_reason::output_not_regular, "output_not_regular", for_catalog("%s is not a regular file")},
    {failure_reason::name_refused, "name_refused", for_catalog("the name %s would leave the output folder")},
    {failure_reason::no_conversion_chosen, "no_conversion_chosen", for_catalog("the settings choose no conversion")},
    {failure_reason::settings_too_large, "settings_too_large",
     for_catalog("%s is larger than 1 MiB, not a settings file")},
    {failure_reason::setting_out_of_range, "setting_out_of_range",
     for_catalog("the settings file holds %s, out of range (see --help-settings)")},
    {failure_reason::name_base_refused, "name_base_refused", for_catalog("the name base %s holds \"/\" or NUL")},
    {failure_reason::report_exists, "report_exists", for_catalog("%s exists already; a report never replaces a file")},
};

const t_reason_texts& texts_of(failure_reason reason)
{
    for (const auto& texts : reason_texts)
        if (texts.reason == reason)
            return texts;
    // A reason without a row would be reported as "converted", so a new enumerator needs a row of
    // its own.
    return reason_texts[0];
}

// Plain text replacement, not printf: only the first "%s" is filled, and a "%s" inside the detail
// itself, such as in a file name, stays as it is. A pattern without one drops the detail.
std::string fill_detail(const char* pattern, const std::string& detail)
{
    std::string text = pattern;
    if (auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, detail);
    return text;
}

}  // namespace

std::string failure_text(const t_failure& failure, text_language language)
{
    const t_reason_texts& texts = texts_of(failure.reason);
    // The catalog is asked for the bare pattern, before the detail goes in; a text already holding
    // a file name would match no entry.
    std::string text = fill_detail(
        language == text_language::japanese ? platform::catalog_text(texts.english) : texts.english, failure.detail);
    // Zero means no system call failed, and nothing is appended. The wording comes from strerror,
    // so it follows the C locale and not the language argument.
    if (failure.error_number != 0)
        text += std::string(" (") + std::strerror(failure.error_number) + ")";
    return text;
}

// The pointer leads to a string literal in the table, so it stays valid and the caller must not
// free it.
const char* failure_code(failure_reason reason) { return texts_of(reason).code; }

std::string warning_text(t_warning warning, text_language language)
{
    // Stays null unless a case sets it, and the return below builds a string from it, so each new
    // warning needs a case here.
    const char* english = nullptr;
    switch (warning) {
    case t_warning::none: return {};
    case t_warning::end_missing: english = for_catalog("converted, damaged data (the end is missing)"); break;
    case t_warning::edge_in_place:
        english = for_catalog("converted, but the edge blocks could not turn and stay in place (Trim=1 cuts them)");
        break;
    }
    return language == text_language::japanese ? platform::catalog_text(english) : english;
}

// Takes the number as an argument instead of reading errno, so a caller can save it before cleanup
// calls overwrite it. A used-up quota (EDQUOT) counts as a full disk.
t_failure write_failure(int error_number)
{
    switch (error_number) {
    case ENOSPC:
    case EDQUOT: return make_failure(failure_reason::disk_full, {}, error_number);
    case EACCES:
    case EPERM:
    case EROFS: return make_failure(failure_reason::write_refused, {}, error_number);
    // Any other number, EIO for example, gets the general reason but is still carried along, so
    // the text shows the cause.
    default: return make_failure(failure_reason::write_failed, {}, error_number);
    }
}

}  // namespace kelvane
