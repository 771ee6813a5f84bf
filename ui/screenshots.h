// The screenshot mode of scripts/screenshots.sh: with KELVANE_SCREENSHOTS
// naming a folder, the program saves a picture of each of its five pages
// there (the file-name page after a name check) and ends without writing
// its settings.
#pragma once

class MainWindow;
class QString;

int save_screenshots(MainWindow& window, const QString& folder);
