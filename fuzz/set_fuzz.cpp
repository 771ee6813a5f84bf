// Any bytes as the value of kelvane-batch's --set: a value the command line
// accepts is the value the run gets, and it reads back the same.
#include "batch/options.h"
#include "batch/setting_values.h"
#include "platform/paths.h"
#include "records/settings_keys.h"
#include "run/settings_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kelvane;

namespace {

void require(bool holds)
{
    if (!holds)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A command-line word holds no NUL: the text up to the first one.
    std::string assignment(reinterpret_cast<const char*>(data), size);
    assignment = assignment.substr(0, assignment.find('\0'));
    std::string error;
    const auto options = parse_batch_options({"--set", assignment, "in", "out"}, error);
    if (!options) {
        require(!error.empty());
        return 0;
    }
    require(options->overrides.size() == 1);
    const auto& [key, value] = options->overrides.front();
    require(key + "=" + value == assignment);
    if (is_folder_key(key))
        return 0;
    const t_setting_key* entry = find_setting_key(key);
    require(entry != nullptr);

    t_settings settings;
    t_window_settings window;
    require(set_setting(settings, window, key, value));
    if (entry->text) {
        require(settings.*entry->text == value.substr(0, path_text_limit));
        return 0;
    }
    // An accepted number lies in the key's range and is stored as given.
    const std::string stored = stored_value(*entry, settings, window);
    const long given = std::strtol(value.c_str(), nullptr, 10);
    require(given >= entry->lowest && given <= entry->highest);
    require(std::strtol(stored.c_str(), nullptr, 10) == given);
    t_settings again;
    t_window_settings window_again;
    require(set_setting(again, window_again, key, stored));
    require(stored_value(*entry, again, window_again) == stored);
    return 0;
}
