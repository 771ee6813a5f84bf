// The screenshot mode of scripts/screenshots.sh: with KELVANE_SCREENSHOTS
// naming a folder, the program saves input-page.png and output-page.png of
// its window there, with the preview showing a picture of the input folder,
// and version-window.png; then it ends without writing its settings.
#pragma once

class MainWindow;
class QString;

int save_screenshots(MainWindow& window, const QString& folder);
