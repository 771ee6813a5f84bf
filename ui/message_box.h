// The window's message boxes: the run's texts, their icon, and the details
// part that lists what went wrong file by file.
#pragma once

#include "window/window_ui.h"

#include <string>

class QMessageBox;

namespace kelvane {

// Plain text; "\r\n" line breaks become "\n"; details, when not empty, go
// into the box's detailed text.
void fill_message_box(QMessageBox& box, const std::string& text, const std::string& caption, message_icon icon,
                      const std::string& details);

}  // namespace kelvane
