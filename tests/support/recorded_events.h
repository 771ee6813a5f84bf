// A run's events for tests: each call written down in order as a line, the
// stop questions answered from a script.
#pragma once

#include "run/run_events.h"

#include <functional>
#include <string>
#include <vector>

namespace kelvane {

class RecordedEvents : public t_run_events {
public:
    // Called by every stop question after a file; the answer asks the run
    // to stop.
    std::function<bool(int index)> stop_answer;
    // The same while the run waits for files in flight.
    std::function<bool(int index)> waiting_answer;
    // Asked once a stop was heard: a second stop, which ends the files in
    // flight.
    std::function<bool()> in_flight_answer;

    // "started N", "file I IN -> OUT", "done IN", "progress D/T",
    // "stop acknowledged", in the order they came.
    std::vector<std::string> lines;

    void run_started(std::int32_t total) override { lines.push_back("started " + std::to_string(total)); }
    void file_started(std::int32_t index, const std::string& input_name, const std::string& output_name,
                      std::uint32_t) override
    {
        lines.push_back("file " + std::to_string(index) + " " + input_name + " -> " + output_name);
    }
    void file_done(const t_file_record& record) override { lines.push_back("done " + record.input); }
    void progress(std::int32_t done, std::int32_t total) override
    {
        lines.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
    }
    bool stop_requested() override { return stop_answer ? stop_answer(stops_++) : false; }
    bool stop_requested_while_waiting() override { return waiting_answer ? waiting_answer(waits_++) : false; }
    void stop_acknowledged() override { lines.push_back("stop acknowledged"); }
    bool stop_files_in_flight_requested() override { return in_flight_answer ? in_flight_answer() : false; }

private:
    int stops_ = 0;
    int waits_ = 0;
};

}  // namespace kelvane
