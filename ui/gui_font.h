// The default GUI font: IPA P Gothic at 9 points, or the system's CJK font
// where it is missing, so that the Japanese texts fit their controls.
#pragma once

class QApplication;

void apply_gui_font(QApplication& application);
