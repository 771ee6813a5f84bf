// Converting files with Kelvane's core from another program: the one header
// such a program includes. It builds a request (what to convert, where, and
// with which settings), hands it to convert_files, hears of each file as it
// ends, and gets the run's result back. Nothing here shows a window or
// writes text for people: reasons are failure_reason values, which
// failure_text renders and failure_code names for scripts.
//
// Link kelvane_api (it brings the layers below it). The outputs reach their
// place as the programs write them: complete, never through a link, never
// outside the output folder, the inputs never touched.
#pragma once

#include "records/failure.h"
#include "records/settings.h"
#include "run/run_events.h"
#include "run/run_request.h"
#include "run/run_result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// The settings of a first start, as a missing settings file gives them:
// BMP output, "another name" for names taken, EXIF turn and sRGB on.
t_settings default_settings();
// The settings from a settings file the programs wrote (kelvane.ini); what
// it lacks keeps its default. A failure (a file beyond the size limit)
// leaves the defaults.
t_failure read_settings_file(const std::string& path, t_settings& settings);

struct t_request {
    t_settings settings;  // its input_folder and output_folder are not used
    std::string input_folder;
    std::string output_folder;  // must exist
    // The files to convert, by name in input_folder, in this order. Empty:
    // every file of input_folder that settings.input_format lists, in the
    // order the window lists them.
    std::vector<std::string> files;
    std::string comment;  // written into PNG and JPEG output when comment_on
    // The folder of the shipped plug-ins, tried after the user's plug-in
    // folder (settings.plugin_folder); empty: the one beside the program.
    std::string shipped_plugin_folder;
};

// Why a request converted nothing at all: t_refusal (run/run_request.h);
// a request's folders are checked first, then its files (no_files).
//
// What a run tells its caller while it converts: t_run_events
// (run/run_events.h), each call on the thread that called convert_files.
// Derive from it and override what the program wants to hear: a file
// started, a file done with its record, progress, whether to stop (asked
// after each file and while waiting for files in flight), and that the
// stop was heard.
//
// The answer: the refusal, or the run's result with one record per file
// taken up, in request order.
using t_answer = t_run_answer;

// Converts the request's files into its output folder, up to
// settings.threads at once.
t_answer convert_files(const t_request& request, t_run_events& events);

}  // namespace kelvane
