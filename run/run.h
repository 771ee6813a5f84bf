// The batch run: folder checks, the loop over the ticked rows, loading,
// converting and writing through a temporary file.
#pragma once

#include "formats/extension_kind.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "records/failure.h"
#include "run/run_result.h"
#include "run/session.h"
#include "run/shard.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

// The start and end that a run and a drop share. begin_conversion: the
// temporaries a killed run left in the output folder go, the window shows
// the title and a busy cursor, the failure count starts at 0, the size rule
// is read, the plan chosen and the plug-ins scanned once for the whole run.
// end_conversion: the count back to 0, the cursor and title as before.
void begin_conversion(t_session& session, const char* title);
void end_conversion(t_session& session);
// The summary box's text: the input and output file counts.
std::string summary_text(const t_run_result& result);

// The window's start button and kelvane-batch: the folder checks, the
// plan, then the run. Nothing when the checks stopped it before any file
// (after their message).
std::optional<t_run_result> start_batch(t_session& session);
// The folder box's text when it names a folder (pushed to its history);
// otherwise a message with the caption text and an empty result.
std::string check_folder(t_session& session, folder_box box, const std::string& caption);
// Both folder checks and the ticked count that a run or name check starts
// with; false (after its message) when there is nothing to do.
bool check_run_folders(t_session& session);
std::int32_t count_ticked(t_session& session, std::int32_t item_count);
// Converts one file: the path given by the plan's output format (loading,
// or handing the input itself to the lossless JPEG rotation). Runs on the
// worker threads of a run, which hold nothing that reaches the window.
using t_convert_file = t_failure (*)(const t_conversion& conversion, const std::string& input_path,
                                     std::string& output_path);
t_failure convert_file(const t_conversion& conversion, const std::string& input_path, std::string& output_path);
// The run from the run state's next_item on; each file converted by convert.
t_run_result run_batch(t_session& session, t_convert_file convert = convert_file);
// The naming that decides a row's shard: the plan's own, or the input name
// when a code outside its table left none (every row then fails, each in
// one shard).
t_naming row_naming(const t_plan& plan);
// The summary box, with the files that were not converted as its details.
void finish_batch(t_session& session, const t_run_result& result);

enum class ticked_item { found, none_left, unreadable };
// The next ticked row at or after the run state's next_item, advancing it.
ticked_item next_ticked_item(t_session& session, std::string& item_text);

// The load step, also used by the preview. The caller counts a failure.
t_failure load_image_file(const t_conversion& conversion, const std::string& path);
// The format by the file's first bytes; leaves the file at 0.
t_file_kind detect_format(platform::File& file);
// The two ways of convert_file: load, process and save, or hand the input
// file itself to the lossless JPEG rotation.
t_failure convert_by_loading(const t_conversion& conversion, const std::string& input_path, std::string& output_path);
t_failure convert_by_transform(const t_conversion& conversion, const std::string& input_path, std::string& output_path);
// The output is written once, into an unnamed file in the output folder,
// and then takes its name by the plan's placement (in the "+"
// placement output_path may become the next free name); the input is never
// written.
t_failure write_via_temp(const t_conversion& conversion, const std::string& input_path, std::string& output_path);
// Gives a finished output its name by the placement; in the "+" placement
// the name may become the next free one. An output that cannot be placed
// leaves nothing behind.
t_failure place_output(platform::OutputFile& output, t_placement placement, std::string& name,
                       const std::string& extension);

}  // namespace kelvane
