// The look of every window: IPA P Gothic at 9 points (or the system's CJK
// font where it is missing), set semi-condensed, and check boxes and radio
// buttons with the 13-pixel indicator and 3-pixel gap of the classic
// controls, so that the Japanese texts fit the pixel geometry of the pages.
#pragma once

class QApplication;

namespace kelvane {

void apply_gui_style(QApplication& application);

}  // namespace kelvane
