// What a run tells its caller while it converts: every call comes on the
// thread that asked for the run, never on a worker's.
#pragma once

#include "run/run_result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

class t_run_events {
public:
    virtual ~t_run_events() = default;
    // The run's checks passed and its first file is next: total files will
    // be taken up unless it is stopped.
    virtual void run_started(std::int32_t total) { static_cast<void>(total); }
    // A file was handed to a worker (index: its place among the files taken
    // up), to be written as output_name in the output folder; frame as in
    // its record.
    virtual void file_started(std::int32_t index, const std::string& input_name, const std::string& output_name,
                              std::uint32_t frame)
    {
        static_cast<void>(index);
        static_cast<void>(input_name);
        static_cast<void>(output_name);
        static_cast<void>(frame);
    }
    // A file (or, frame from 1, a frame of a file converted frame by frame)
    // that an earlier run of the same files converted, its output still
    // there: its record, and the run counts it as converted without
    // converting it again (neither file_started nor file_done for it; its
    // progress step as for any file). Nothing: convert it.
    virtual std::optional<t_file_record> converted_before(const std::string& input_name, std::uint32_t frame)
    {
        static_cast<void>(input_name);
        static_cast<void>(frame);
        return std::nullopt;
    }
    // A file ended, converted or not; its record as in the result.
    virtual void file_done(const t_file_record& record) { static_cast<void>(record); }
    // done of total files have ended.
    virtual void progress(std::int32_t done, std::int32_t total)
    {
        static_cast<void>(done);
        static_cast<void>(total);
    }
    // Asked after each file: true starts no further file (those in flight
    // end), and the result says stopped.
    virtual bool stop_requested() { return false; }
    // Asked while the run waits for files in flight, at least every 15 ms.
    virtual bool stop_requested_while_waiting() { return stop_requested(); }
    // Once, when the run heard a stop: no file starts after this.
    virtual void stop_acknowledged() {}
    // Asked with the questions above once a stop was heard: true (a second
    // stop) ends the files in flight at their next row or scan, as not
    // converted, instead of letting them finish.
    virtual bool stop_files_in_flight_requested() { return false; }
};

}  // namespace kelvane
