/*
 * Counts, per path, the outputs being written and the inputs being read by files in flight, and
 * waits on those counts before a name is tested or a file starts. Calls go wait_for_start,
 * started, finished; finished must get the same two texts as started, or the counts never return
 * to zero. The maps have no lock of their own.
 */
#include "run/name_owner.h"

#include "platform/paths.h"

namespace kelvane {

t_name_owner::t_name_owner(std::string input_folder, std::string output_folder, bool inputs_in_output_folder,
                           t_wait_until wait_until)
    : input_folder_(std::move(input_folder)), output_folder_(std::move(output_folder)),
      inputs_in_output_folder_(inputs_in_output_folder), wait_until_(std::move(wait_until))
{}

std::string t_name_owner::input_key(const std::string& item_text) const
{
    // Output paths are built on the output folder's text; an input in the
    // same folder is keyed the same way, so the two compare as texts.
    return (inputs_in_output_folder_ ? output_folder_ : input_folder_) + "/" + item_text;
}

bool t_name_owner::held(const t_counts& counts, const std::string& path) { return counts.count(path) != 0; }

void t_name_owner::add(t_counts& counts, const std::string& path, int step)
{
    // A missing path starts at 0. Two files reading one input make it 2, so the first to finish
    // leaves it held. Erasing at zero matters because held() tests presence, not the count.
    int& count = counts[path];
    count += step;
    if (count <= 0)
        counts.erase(path);
}

bool t_name_owner::output_exists(const std::string& output_path)
{
    wait_until_([&] { return !held(writing_, output_path); });
    return path_exists(output_path);
}

void t_name_owner::wait_for_start(const std::string& item_text, const std::string& output_path)
{
    const std::string input = input_key(item_text);
    // Shared reading of one input is no reason to wait.
    wait_until_([&] { return !held(writing_, input) && !held(writing_, output_path) && !held(reading_, output_path); });
}

void t_name_owner::started(const std::string& item_text, const std::string& output_path)
{
    add(reading_, input_key(item_text), 1);
    add(writing_, output_path, 1);
}

void t_name_owner::finished(const std::string& item_text, const std::string& output_path)
{
    add(reading_, input_key(item_text), -1);
    add(writing_, output_path, -1);
}

}  // namespace kelvane
