// The settings file: where it lives, and loading and saving every key.
#pragma once

#include "records/window_settings.h"
#include "records/settings.h"
#include "records/failure.h"

#include <array>
#include <string>

namespace kelvane {

// The executable's path with its file name's extension replaced by "ini"
// (".ini" appended when it has none); when that folder is not writable,
// config_home/kelvane/kelvane.ini. Never the program's own file; empty when
// no usable path exists.
std::string make_settings_path(const std::string& executable_path, const std::string& config_home);
// The same for the running program.
std::string make_settings_path();

// The Awin flags, every SImg key and Path/SPI. A missing file, section or
// key gives the defaults; so does a file beyond the size limit, which fails
// with settings_too_large (it is then never saved over either). A value with
// no reading fails with setting_out_of_range, naming its key, and gives
// that key's default.
t_failure load_settings(const std::string& path, t_settings& settings, t_window_settings& window);

// The folder keys that the pages read while they are built.
struct t_folder_settings {
    std::array<std::string, 8> input_history;  // IH0..IH7
    std::array<std::string, 8> output_history;  // OH0..OH7
    std::string start_input;  // ISPath
    std::string start_output;  // OSPath
    std::string last_input;  // ILPath
    std::string last_output;  // OLPath
};
t_folder_settings load_folder_settings(const std::string& path);
// The start-up folder by its mode: 0 none, 1 the last one, 2 the given one.
std::string start_up_folder(std::uint8_t mode, const std::string& last, const std::string& given);

// Writes every key in the program's order, the folder keys as given (the
// window's boxes: its last folders are the boxes' texts). Unknown keys and
// sections stay. Only a regular file or a new one is written; the failure
// tells why not otherwise (its detail is the path).
t_failure save_settings(const t_settings& settings, const t_window_settings& window, const t_folder_settings& folders,
                        const std::string& path);

// Sets one key (by its settings-file name, ignoring case) as the load would
// read it. False for an unknown key or a folder key.
bool set_setting(t_settings& settings, t_window_settings& window, const std::string& key, const std::string& value);

}  // namespace kelvane
