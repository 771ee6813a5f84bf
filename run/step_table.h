// The step table of a run: chosen once from the settings, then the driver
// calls only through it.
#pragma once

#include "imaging/rotate.h"
#include "platform/file.h"
#include "records/failure.h"

#include <string>

namespace kelvane {

struct t_session;

// The image steps fail only when their work buffers cannot be had.
enum class t_step_status { ok, no_memory };

using t_make_name = std::string (*)(t_session& session, const std::string& item_text);
// Decides the output path (a same-name rule); a failure skips the file.
using t_same_name = t_failure (*)(t_session& session, std::string& output_path, std::string& base_name);
using t_convert_file = t_failure (*)(t_session& session, const std::string& input_path, std::string& output_path,
                                     bool message_flag);
using t_process = t_failure (*)(t_session& session);
using t_save = t_failure (*)(t_session& session, const std::string& input_path, platform::File& output,
                             bool message_flag);
using t_image_step = t_step_status (*)(t_session& session);
using t_gray_step = void (*)(t_session& session);

// How a finished output takes its name, by the same-name rule: only when the
// name is still free (a file that appeared meanwhile is never replaced), in
// place of the file there, or under the next free "+" name.
enum class t_placement { only_new, replace, next_free_name };

struct t_save_func {
    t_make_name make_name = nullptr;
    std::string extension;
    t_same_name same_name = nullptr;
    t_placement placement = t_placement::only_new;
    t_convert_file convert_file = nullptr;
    t_process process = nullptr;
    t_save save = nullptr;
    t_image_step rotate_step = nullptr;
    t_rotate_pixels rotate_pixels = nullptr;
    t_image_step shrink_step = nullptr;
    t_image_step sharpen_step = nullptr;
    t_gray_step gray_step = nullptr;
};

// Whether the entries that convert one file are all chosen; a code outside
// its table at the first run leaves some missing, and files then fail.
bool conversion_entries_chosen(const t_save_func& steps);

// Fills the table from the settings; codes outside their tables leave the
// entries that depend on them as they were.
void build_step_table(t_session& session);

}  // namespace kelvane
