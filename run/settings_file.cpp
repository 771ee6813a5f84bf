#include "run/settings_file.h"

#include "run/place_failure.h"
#include "platform/paths.h"
#include "records/settings_keys.h"
#include "platform/file_system.h"
#include "platform/profile.h"

#include <cstdint>
#include <string>

namespace kelvane {

namespace {

const char* const window_section = "Awin";
// Every text of the file is a folder path, which may be PATH_MAX - 1 bytes.

std::string history_key(const char* prefix, std::size_t index) { return prefix + std::to_string(index); }

// The file may hold what the window never offers. Most such values have a
// reading: a flag is on for anything but 0, an 8-bit field keeps its low 8
// bits, an output format, Save or SetName code the program has no step for
// chooses no conversion and an input format code matches no file, a quality
// beyond 1 to 100 is the nearest of them, a JPEG sampling but 2 (4:1) is
// 1:1, as the window shows it. These have none and are refused, their key
// named: a turn or PNG level other than those the program makes, and a start
// number below 0 or of more than nine digits (numbered names would pass the
// 32-bit limit).
struct t_file_range {
    const char* key;
    std::int64_t lowest, highest;
};
constexpr t_file_range file_ranges[] = {
    {"TurnPos", 0, 2},
    {"Level", 0, 9},
    {"SNum", 0, 999999999},
};

// Every value the file holds with no reading gives its key's default; the
// first of them is the failure. Nothing when there is none.
t_failure read_out_of_range(t_settings& settings, t_window_settings& window)
{
    if (settings.jpeg_sampling != 2)
        settings.jpeg_sampling = 1;
    t_failure first;
    for (const t_file_range& range : file_ranges) {
        const t_setting_key* entry = find_setting_key(range.key);
        const std::string value = stored_value(*entry, settings, window);
        const std::int64_t number = std::stoll(value);
        if (number >= range.lowest && number <= range.highest)
            continue;
        apply_stored_value(*entry, entry->default_value, settings, window);
        if (!first.failed())
            first = make_failure(failure_reason::setting_out_of_range, std::string(range.key) + "=" + value);
    }
    return first;
}

}  // namespace

std::string make_settings_path(const std::string& executable_path, const std::string& config_home)
{
    std::string fallback = config_home.empty() ? std::string() : config_home + "/kelvane/kelvane.ini";
    if (executable_path.empty())
        return fallback;
    std::string folder = directory_part(executable_path);
    std::string name = last_component(executable_path);
    std::size_t dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string path = folder + stem + ".ini";
    // A program that is itself named *.ini must not have its own file overwritten.
    if (path == executable_path || !platform::folder_writable(folder.empty() ? "." : folder))
        return fallback;
    return path;
}

std::string make_settings_path() { return make_settings_path(platform::executable_path(), platform::config_home()); }

t_failure load_settings(const std::string& path, t_settings& settings, t_window_settings& window)
{
    auto profile = platform::Profile::load(path);
    for (const auto& entry : setting_keys()) {
        if (entry.text)
            settings.*entry.text = profile.get_string(entry.section, entry.key, "", path_text_limit);
        else if (entry.colour)
            apply_stored_colour(entry, profile.get_string(entry.section, entry.key, "", path_text_limit), settings);
        else
            apply_stored_value(entry, profile.get_int(entry.section, entry.key, entry.default_value), settings, window);
    }
    if (profile.status() == platform::profile_status::too_large)
        return make_failure(failure_reason::settings_too_large, path);
    return read_out_of_range(settings, window);
}

t_folder_settings load_folder_settings(const std::string& path)
{
    auto profile = platform::Profile::load(path);
    t_folder_settings folders;
    auto folder = [&](const std::string& key) { return profile.get_string(window_section, key, "", path_text_limit); };
    for (std::size_t i = 0; i < 8; ++i) {
        folders.input_history[i] = folder(history_key("IH", i));
        folders.output_history[i] = folder(history_key("OH", i));
    }
    folders.start_input = folder("ISPath");
    folders.start_output = folder("OSPath");
    folders.last_input = folder("ILPath");
    folders.last_output = folder("OLPath");
    return folders;
}

std::string start_up_folder(std::uint8_t mode, const std::string& last, const std::string& given)
{
    switch (mode) {
    case 1: return last;
    case 2: return given;
    default: return {};
    }
}

t_failure save_settings(const t_settings& settings, const t_window_settings& window, const t_folder_settings& folders,
                        const std::string& path)
{
    if (path.empty())
        return make_failure(failure_reason::name_refused, path);
    auto profile = platform::Profile::load(path);
    auto put_text = [&](const std::string& key, const std::string& value) {
        profile.set_string(window_section, key, value.substr(0, path_text_limit));
    };
    bool folders_written = false;
    for (const auto& entry : setting_keys()) {
        if (!folders_written && std::string(entry.section) != window_section) {
            put_text("ISPath", folders.start_input);
            put_text("OSPath", folders.start_output);
            put_text("ILPath", folders.last_input);
            put_text("OLPath", folders.last_output);
            for (std::size_t i = 0; i < 8; ++i)
                put_text(history_key("IH", i), folders.input_history[i]);
            for (std::size_t i = 0; i < 8; ++i)
                put_text(history_key("OH", i), folders.output_history[i]);
            folders_written = true;
        }
        profile.set_string(entry.section, entry.key, stored_value(entry, settings, window));
    }
    std::string folder = directory_part(path);
    if (!folder.empty() && platform::stat_path(folder) != platform::path_type::folder)
        platform::make_folders(folder);
    if (profile.status() == platform::profile_status::too_large)
        return make_failure(failure_reason::settings_too_large, path);
    const platform::t_place_result saved = profile.save(path);
    return place_failure(saved.status, saved.error, path);
}

bool set_setting(t_settings& settings, t_window_settings& window, const std::string& key, const std::string& value)
{
    const t_setting_key* entry = find_setting_key(key);
    if (!entry)
        return false;
    if (entry->text) {
        settings.*entry->text = value.substr(0, path_text_limit);
        return true;
    }
    if (entry->colour) {
        apply_stored_colour(*entry, value, settings);
        return true;
    }
    // Read through a profile so the number is parsed exactly as the load parses it.
    platform::Profile profile;
    profile.set_string(entry->section, entry->key, value);
    apply_stored_value(*entry, profile.get_int(entry->section, entry->key, entry->default_value), settings, window);
    return true;
}

}  // namespace kelvane
