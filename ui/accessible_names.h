// What a screen reader says for the controls that show no text of their own
// (boxes, lists, sliders, the preview, the progress bar): the name of the
// label beside them, in the window's language; the preview is a picture.
#pragma once

class QWidget;

namespace kelvane {

// Names the main window's controls by their ids.
void name_controls(QWidget* main_window);
// From then on the preview is a picture to assistive technology.
void install_accessible_roles();

}  // namespace kelvane
