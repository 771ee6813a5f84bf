// The entries a step table can hold for processing and saving one image.
#pragma once

#include "platform/file.h"

#include <string>

namespace kelvane {

struct t_session;

bool process_image_steps(t_session& session);
bool process_nothing(t_session& session);

bool rotate_step_on(t_session& session);
bool step_off(t_session& session);
bool shrink_step_by_width(t_session& session);
bool shrink_step_by_height(t_session& session);
bool sharpen_step_on(t_session& session);
void gray_step_to_8(t_session& session);
void gray_step_off(t_session& session);

bool save_bmp(t_session& session, const std::string& input_path, platform::File& output, bool message_flag);
bool save_png(t_session& session, const std::string& input_path, platform::File& output, bool message_flag);
bool save_jpeg(t_session& session, const std::string& input_path, platform::File& output, bool message_flag);
bool save_jpeg_transform(t_session& session, const std::string& input_path, platform::File& output,
                         bool message_flag);

}  // namespace kelvane
