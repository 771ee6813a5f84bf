// The entries a step table can hold for processing and saving one image.
#pragma once

#include "platform/file.h"
#include "records/failure.h"
#include "run/step_table.h"

#include <string>

namespace kelvane {

struct t_session;

t_failure process_image_steps(t_session& session);
t_failure process_nothing(t_session& session);

t_step_status rotate_step_on(t_session& session);
t_step_status step_off(t_session& session);
t_step_status shrink_step_by_width(t_session& session);
t_step_status shrink_step_by_height(t_session& session);
t_step_status sharpen_step_on(t_session& session);
void gray_step_to_8(t_session& session);
void gray_step_off(t_session& session);

// The savers: a failure is the output's write error, or memory when no
// write failed.
t_failure save_bmp(t_session& session, const std::string& input_path, platform::File& output, bool message_flag);
t_failure save_png(t_session& session, const std::string& input_path, platform::File& output, bool message_flag);
t_failure save_jpeg(t_session& session, const std::string& input_path, platform::File& output, bool message_flag);
t_failure save_jpeg_transform(t_session& session, const std::string& input_path, platform::File& output,
                              bool message_flag);

}  // namespace kelvane
