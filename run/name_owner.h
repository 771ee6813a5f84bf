// The output names of a run that converts several files at once. The thread
// that drives the run gives the names out in list order; the owner holds the
// names given out to files still being converted, beside the files on disk,
// so a name is tested against the disk only once every earlier file that
// could change the answer is done. "+" names, numbered names and the three
// same-name rules then come out as they do one file after another.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace kelvane {

class t_name_owner {
public:
    // Blocks the driving thread until the condition holds, finishing files
    // (and calling finished()) meanwhile.
    using t_wait_until = std::function<void(const std::function<bool()>& condition)>;

    // inputs_in_output_folder: the input folder is the output folder, so an
    // input path may be an output path of this run.
    t_name_owner(std::string input_folder, std::string output_folder, bool inputs_in_output_folder,
                 t_wait_until wait_until);

    // Whether something is at the output path once every earlier file
    // writing there is done: the same-name rules ask this.
    bool output_exists(const std::string& output_path);
    // Waits until the file may start: no file in flight writes its input or
    // its output, or reads its output.
    void wait_for_start(const std::string& item_text, const std::string& output_path);
    void started(const std::string& item_text, const std::string& output_path);
    void finished(const std::string& item_text, const std::string& output_path);

private:
    using t_counts = std::unordered_map<std::string, int>;
    std::string input_key(const std::string& item_text) const;
    static bool held(const t_counts& counts, const std::string& path);
    static void add(t_counts& counts, const std::string& path, int step);

    std::string input_folder_;
    std::string output_folder_;
    bool inputs_in_output_folder_;
    t_wait_until wait_until_;
    t_counts writing_;  // output paths of the files in flight
    t_counts reading_;  // input paths of the files in flight
};

}  // namespace kelvane
