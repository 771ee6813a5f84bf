// Any bytes as the settings file: reading them never fails but by the size
// limit or a value with no reading (which then gives its default), and
// whatever they give survives a save and a second reading.
#include "fuzz/fuzz_input.h"
#include "platform/profile.h"
#include "platform/system_calls.h"
#include "records/settings_keys.h"
#include "run/settings_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace kelvane;

namespace {

class NoSync : public platform::t_system_calls {
public:
    int fsync(int) override { return 0; }
};

void require(bool holds)
{
    if (!holds)
        std::abort();
}

// The folder keys by name and their place in the folder record.
template <typename Visit>
void each_folder_key(t_folder_settings& folders, Visit visit)
{
    for (std::size_t i = 0; i < 8; ++i) {
        visit("IH" + std::to_string(i), folders.input_history[i]);
        visit("OH" + std::to_string(i), folders.output_history[i]);
    }
    visit("ISPath", folders.start_input);
    visit("OSPath", folders.start_output);
    visit("ILPath", folders.last_input);
    visit("OLPath", folders.last_output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!open_fuzz_input(data, size, ".ini").is_open())
        return 0;
    const std::string& path = fuzz_input_path(".ini");
    t_settings settings;
    t_window_settings window;
    const failure_reason reason = load_settings(path, settings, window).reason;
    require((reason == failure_reason::settings_too_large) == (size > platform::profile_size_limit));
    require(reason == failure_reason::none || reason == failure_reason::settings_too_large ||
            reason == failure_reason::setting_out_of_range);
    if (reason == failure_reason::settings_too_large)
        return 0;
    t_folder_settings folders = load_folder_settings(path);

    // Every value written back into the same file's text, saved, read again.
    platform::Profile profile = platform::Profile::load(path);
    for (const auto& entry : setting_keys())
        profile.set_string(entry.section, entry.key,
                           entry.text ? settings.*entry.text : stored_value(entry, settings, window));
    each_folder_key(folders,
                    [&](const std::string& key, const std::string& value) { profile.set_string("Awin", key, value); });
    // Saved without waiting for the disk every time.
    static NoSync no_sync;
    static platform::t_system_calls_swap swap(no_sync);
    const std::string& saved_path = fuzz_input_path(".saved.ini");
    std::filesystem::remove(saved_path);
    require(profile.save(saved_path).placed());

    t_settings again;
    t_window_settings window_again;
    require(!load_settings(saved_path, again, window_again).failed());
    for (const auto& entry : setting_keys()) {
        if (entry.text)
            require(again.*entry.text == settings.*entry.text);
        else
            require(stored_value(entry, again, window_again) == stored_value(entry, settings, window));
    }
    t_folder_settings folders_again = load_folder_settings(saved_path);
    each_folder_key(folders, [&](const std::string& key, const std::string& value) {
        std::string* other = nullptr;
        each_folder_key(folders_again, [&](const std::string& key_again, std::string& value_again) {
            if (key_again == key)
                other = &value_again;
        });
        require(other && *other == value);
    });
    return 0;
}
