// Why a file was not converted: one list of reasons for every codec, step
// and write, each with a short text for people. Every codec keeps a status
// enum of its own and maps it onto this list.
#pragma once

#include <string>
#include <utility>

namespace kelvane {

enum class failure_reason {
    none,
    // The input as a file.
    missing_file,
    unreadable_file,  // error_number tells why
    not_a_file,  // a folder, a device, a pipe
    empty_file,
    // What the file holds.
    unknown_format,
    other_input_format,  // a known format, but the input filter wants another
    not_jpeg,  // lossless rotation of something else
    unsupported,  // detail names what: "CMYK JPEG", "BMP compression 3"
    damaged_header,
    damaged_data,
    too_large,  // the image or a work buffer exceeds the memory cap
    too_many_scans,  // a JPEG beyond the scan limit; detail: the limit
    too_many_pixels,  // more pixels declared than the file's size allows (PixPerByte)
    stopped,  // the run was stopped while the file was read or written
    plugin_failed,  // detail names the plug-in
    encoder_failed,  // detail names the output format whose library refused the picture
    // The output.
    temporary_file_failed,
    write_failed,
    disk_full,
    write_refused,
    output_exists,  // detail: the output name; the file is skipped
    output_up_to_date,  // detail: the output name, not older than its input; the file is skipped
    output_read_only,  // detail: the output name
    no_free_name,  // detail: the output name no "+" name was free for
    output_is_link,  // detail: the output name; never written through
    output_not_regular,  // detail: the output name (a folder, device, FIFO)
    name_refused,  // detail: a name that would leave the output folder
    no_conversion_chosen,
    // The settings and the command line.
    settings_too_large,  // detail: the settings file
    setting_out_of_range,  // detail: KEY=VALUE as the settings file holds it
    name_base_refused,  // detail: the name base holding "/" or NUL
    report_exists,  // detail: the --report file, which is never replaced
};

// Said of a file that was converted all the same.
enum class t_warning : std::uint8_t {
    none,
    end_missing,  // decoded in part: the end of its data is missing
    edge_in_place,  // a lossless rotation left the edge blocks it could not move where they were
};

struct t_failure {
    failure_reason reason = failure_reason::none;
    std::string detail;  // what the reason is about, see above
    int error_number = 0;  // errno of the failed system call, or 0
    t_warning warning = t_warning::none;  // of a conversion that did not fail

    bool failed() const { return reason != failure_reason::none; }
};

// "a.jpg exists" style facts need the detail; system errors add errno's text.
inline t_failure make_failure(failure_reason reason, std::string detail = {}, int error_number = 0)
{
    return {reason, std::move(detail), error_number};
}

// A failed write or link by its errno: a full disk, a refusal, or another
// write failure.
t_failure write_failure(int error_number);

// japanese: the text of the open message catalog (platform/message_catalog.h),
// which the window opens in Japanese.
enum class text_language { english, japanese };

// The reason for people: "damaged file (header)", "skipped, a.jpg exists",
// "disk full (No space left on device)". The window shows the Japanese text.
std::string failure_text(const t_failure& failure, text_language language = text_language::english);
// A stable identifier for scripts: "damaged_header", "output_exists".
const char* failure_code(failure_reason reason);
// The warning for people, "converted, damaged data (the end is missing)";
// empty for none.
std::string warning_text(t_warning warning, text_language language = text_language::english);
// The output exists and the rules said not to write: a skip, not an error.
inline bool is_skip(failure_reason reason)
{
    return reason == failure_reason::output_exists || reason == failure_reason::output_up_to_date;
}

}  // namespace kelvane
