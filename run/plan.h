// The plan of a run: which steps a file goes through and in which format it
// is written, chosen once from the settings when a run or drop starts.
#pragma once

#include "records/settings.h"

#include <optional>
#include <string>

namespace kelvane {

struct t_session;

// The image steps fail only when their work buffers cannot be had.
enum class t_step_status { ok, no_memory };

// How a finished output takes its name, by the same-name rule: only when the
// name is still free (a file that appeared meanwhile is never replaced), in
// place of the file there, or under the next free "+" name.
enum class t_placement { only_new, replace, next_free_name };

// An entry whose setting holds a number outside its enumerators keeps what
// the last plan chose; at the first run it stays empty, and the files then
// fail with no_conversion_chosen.
struct t_plan {
    std::optional<t_naming> naming;
    std::optional<t_output_format> output;
    std::string extension;  // of the output format, with its dot
    std::optional<t_same_name> same_name;
    bool rotate = false;
    std::optional<t_rotation> rotation;  // when rotate: none fails the file
    bool shrink = false;  // to the size rule's target
    bool sharpen = false;
    bool gray = false;  // written as 8-bit gray
};

// Whether the entries that convert one file are all chosen.
bool conversion_entries_chosen(const t_plan& plan);
// The placement of the plan's same-name rule.
t_placement placement_of(const t_plan& plan);
// Whether the conversion's first change to the picture is the shrink, so
// that a reader may shrink while it decodes.
bool shrinks_first(const t_plan& plan);
// The extension of the format's files, with its dot; null for a number
// outside the formats.
const char* output_extension(t_output_format format);
// Whether the format is made from the input JPEG file itself (the lossless
// rotation and the recompression into JPEG XL) rather than from a picture.
bool from_input_file(t_output_format format);
// Whether the output keeps transparency: WebP, AVIF and JPEG XL always, PNG
// with png_alpha; never when it is composited onto alpha_colour.
bool keeps_alpha(const t_settings& settings);

// A run shrinks to 1 to 9999 pixels: any other size sets the size to 0 and
// turns shrinking off.
void apply_size_limit(t_settings& settings);

// Whether every step of the conversion works on each row alone (JPEG
// output, no shrink, rotation or sharpening), so that rows may pass from
// the decoder to the encoder.
bool goes_row_by_row(const t_plan& plan);

// Fills the session's plan from its settings.
void choose_plan(t_session& session);

}  // namespace kelvane
