// The screenshot mode of scripts/screenshots.sh: with KELVANE_SCREENSHOTS
// naming a folder, the program saves input-page.png and output-page.png of
// its window there and ends without writing its settings.
#pragma once

class MainWindow;
class QString;

int save_screenshots(MainWindow& window, const QString& folder);
