// The screenshot mode of scripts/screenshots.sh: with KELVANE_SCREENSHOTS
// naming a folder, the program saves a picture of each of its five pages
// there (input-page.png with the preview showing a picture of the input
// folder, file-name-page.png after a name check) and version-window.png;
// then it ends without writing its settings.
#pragma once

class QString;

namespace kelvane {

class MainWindow;

int save_screenshots(MainWindow& window, const QString& folder);

}  // namespace kelvane
