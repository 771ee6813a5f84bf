// Processing and saving one image by the run's plan.
#pragma once

#include "platform/file.h"
#include "records/failure.h"

#include <string>

namespace kelvane {

struct t_session;

// Turns, shrinks, sharpens and chooses the depth of the session's image, in
// that order, as the plan says.
t_failure process_image(t_session& session);

// Writes the output in the plan's format: the session's image, or for the
// lossless JPEG rotation the input file itself. A failure is the output's
// write error, or memory when no write failed.
t_failure save_output(t_session& session, const std::string& input_path, platform::File& output, bool message_flag);

}  // namespace kelvane
