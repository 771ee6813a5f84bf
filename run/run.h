// The batch run: folder checks, the loop over the request's files, loading,
// converting and writing through a temporary file.
#pragma once

#include "formats/extension_kind.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "records/failure.h"
#include "run/run_events.h"
#include "run/run_request.h"
#include "run/run_result.h"
#include "run/session.h"
#include "run/shard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

// The start and end that a run and a drop share. begin_conversion: the
// temporaries a killed run left in the output folder go, the failure count
// starts at 0, the plan is chosen and the plug-ins scanned once for the
// whole run. end_conversion: the count back to 0.
void begin_conversion(t_session& session);
void end_conversion(t_session& session);

// Converts one file: the path given by the plan's output format (loading,
// or handing the input itself to the lossless JPEG rotation). Runs on the
// worker threads of a run, which hold nothing that reaches the caller.
using t_convert_file = t_failure (*)(const t_conversion& conversion, const std::string& input_path,
                                     std::string& output_path);
t_failure convert_file(const t_conversion& conversion, const std::string& input_path, std::string& output_path);

// The run of a request: the folder checks, the plan, then each file
// converted by convert. The settings are the session's, as the caller left
// them (its size, comment and naming fields already read).
t_run_answer start_batch(t_session& session, const t_run_request& request, t_run_events& events,
                         t_convert_file convert = convert_file);
// Both folder checks: the accepted folders become the settings' input and
// output folders, and the run state counts the request's files.
t_refusal check_run_folders(t_session& session, const t_run_request& request, t_run_answer& answer);
// The output folder's check alone (a drop); may_be_made accepts a path
// where nothing is yet.
t_refusal check_output_folder(t_session& session, const std::string& folder_text, t_run_answer& answer,
                              bool may_be_made = false);
// The run of files already checked, from the run state's next_item on.
t_run_result run_batch(t_session& session, const std::vector<std::string>& files, t_run_events& events,
                       t_convert_file convert = convert_file);
// The naming that decides a row's shard: the plan's own, or the input name
// when a code outside its table left none (every row then fails, each in
// one shard).
t_naming row_naming(const t_plan& plan);

enum class ticked_item { found, none_left };
// The next file at or after the run state's next_item, advancing it.
ticked_item next_ticked_item(t_session& session, const std::vector<std::string>& files, std::string& item_text);

// With Frames: the pages or frames of a file that a plug-in reads, each
// converted to an output of its own; 1 for any other file (BMP, PNG and
// JPEG, a file the filter does not take, the lossless JPEG rotation).
std::uint32_t frame_count(const t_settings& settings, const t_plugin_scan& plugins, const t_plan& plan,
                          const std::string& input_path);
// What a frame's output name gets after the base name: "-" and its number
// from 1, with as many digits as the count has, so that the names sort in
// frame order.
std::string frame_suffix(std::uint32_t frame, std::uint32_t count);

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
