/*
 * Answers Qt's requests for translated texts from the message catalog. Once the translator is
 * installed in the application, Qt hands it the context and source of each text it looks up
 * through tr(), and the catalog entry for that pair, if there is one, is shown instead of the
 * English. The list of texts takes no part in this lookup: a text missing from it is still
 * translated when the catalog has it.
 */
#include "ui/qt_texts.h"

#include "platform/message_catalog.h"

#include <QApplication>
#include <QTranslator>

namespace kelvane {

namespace {

// Qt's texts in the catalog: the translation of a text of Qt's, by its
// context, when the catalog has one.
class QtTextsTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    // No translation file is loaded here, so the base class would report this translator as empty,
    // and Qt sends no language change event when an empty translator is installed.
    bool isEmpty() const override { return false; }

    // The lookup goes by context and source alone; the disambiguation and the plural count are
    // ignored. The context matters because the same source occurs under several: "Delete" stands
    // under QFileDialog, QLineEdit and QWidgetTextControl, and each may be worded differently.
    // Placeholders such as the %1 in "%1 File" are not filled here; that is left to whoever asked
    // for the text.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (context == nullptr || source == nullptr)
            return {};
        const char* found = platform::catalog_text_in(context, source);
        // A null string tells Qt that there is no translation, so it goes on to the next
        // translator and at last to the source text. An empty string that is not null would count
        // as a translation and show as a blank.
        return found ? QString::fromUtf8(found) : QString();
    }
};

}  // namespace

// Each text as Qt writes it; Qt asks for it with its class as the context.
const std::vector<t_qt_text> shown_qt_texts = {
    qt_text("QAbstractFileIconProvider", "Drive"),
    qt_text("QAbstractFileIconProvider", "Folder"),
    qt_text("QAbstractFileIconProvider", "%1 File"),
    qt_text("QAbstractSpinBox", "&Select All"),
    qt_text("QAbstractSpinBox", "&Step up"),
    qt_text("QAbstractSpinBox", "Step &down"),
    qt_text("QColorDialog", "&Add to Custom Colors"),
    qt_text("QColorDialog", "&Basic colors"),
    qt_text("QColorDialog", "&Custom colors"),
    qt_text("QColorDialog", "&Green:"),
    qt_text("QColorDialog", "&HTML:"),
    qt_text("QColorDialog", "&Pick Screen Color"),
    qt_text("QColorDialog", "&Red:"),
    qt_text("QColorDialog", "&Sat:"),
    qt_text("QColorDialog", "&Val:"),
    qt_text("QColorDialog", "A&lpha channel:"),
    qt_text("QColorDialog", "Bl&ue:"),
    qt_text("QColorDialog", "Hu&e:"),
    qt_text("QColorDialog", "Select Color"),
    qt_text("QColorDialog", "Cursor at %1, %2\nPress ESC to cancel"),
    qt_text("QFileDialog", "&Choose"),
    qt_text("QFileDialog", "&Delete"),
    qt_text("QFileDialog", "&New Folder"),
    qt_text("QFileDialog", "&Open"),
    qt_text("QFileDialog", "&Rename"),
    qt_text("QFileDialog", "All Files (*)"),
    qt_text("QFileDialog", "Back"),
    qt_text("QFileDialog", "Change to detail view mode"),
    qt_text("QFileDialog", "Change to list view mode"),
    qt_text("QFileDialog", "Create New Folder"),
    qt_text("QFileDialog", "Create a New Folder"),
    qt_text("QFileDialog", "Detail View"),
    qt_text("QFileDialog", "Directories"),
    qt_text("QFileDialog", "Directory:"),
    qt_text("QFileDialog", "File &name:"),
    qt_text("QFileDialog", "Files"),
    qt_text("QFileDialog", "Files of type:"),
    qt_text("QFileDialog", "Forward"),
    qt_text("QFileDialog", "Go back"),
    qt_text("QFileDialog", "Go forward"),
    qt_text("QFileDialog", "Go to the parent directory"),
    qt_text("QFileDialog", "List View"),
    qt_text("QFileDialog", "List of places and bookmarks"),
    qt_text("QFileDialog", "Look in:"),
    qt_text("QFileDialog", "Parent Directory"),
    qt_text("QFileDialog", "Show &hidden files"),
    qt_text("QFileDialog", "Sidebar"),
    qt_text("QFileDialog", "New Folder"),
    qt_text("QFileDialog", "Delete"),
    qt_text("QFileDialog", "Are you sure you want to delete '%1'?"),
    qt_text("QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?"),
    qt_text("QFileDialog", "Could not delete directory."),
    qt_text("QFileDialog", "Recent Places"),
    qt_text("QFileSystemModel", "Computer"),
    qt_text("QFileSystemModel", "Date Modified"),
    qt_text("QFileSystemModel", "Name"),
    qt_text("QFileSystemModel", "Size"),
    qt_text("QFileSystemModel", "Type"),
    qt_text("QLineEdit", "&Copy"),
    qt_text("QLineEdit", "&Paste"),
    qt_text("QLineEdit", "&Redo"),
    qt_text("QLineEdit", "&Undo"),
    qt_text("QLineEdit", "Cu&t"),
    qt_text("QLineEdit", "Delete"),
    qt_text("QLineEdit", "Select All"),
    qt_text("QTabBar", "Scroll Left"),
    qt_text("QTabBar", "Scroll Right"),
    qt_text("QWidgetTextControl", "&Copy"),
    qt_text("QWidgetTextControl", "&Paste"),
    qt_text("QWidgetTextControl", "&Redo"),
    qt_text("QWidgetTextControl", "&Undo"),
    qt_text("QWidgetTextControl", "Cu&t"),
    qt_text("QWidgetTextControl", "Delete"),
    qt_text("QWidgetTextControl", "Select All"),
    qt_text("QMessageBox", "Hide Details..."),
    qt_text("QMessageBox", "Show Details..."),
    qt_text("QPlatformTheme", "OK"),
    qt_text("QPlatformTheme", "Cancel"),
    qt_text("QPlatformTheme", "Open"),
    qt_text("QPlatformTheme", "&Yes"),
    qt_text("QPlatformTheme", "&No"),
};

// Installing does not pass ownership, so the application is made the parent and deletes the
// translator at its own end. Qt asks the translator installed last first. Texts fetched before
// this call stay as they are until their widget fetches them again, so it belongs before the
// dialogs are made.
void install_qt_texts(QApplication& application) { application.installTranslator(new QtTextsTranslator(&application)); }

}  // namespace kelvane
