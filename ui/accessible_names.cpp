/*
 * Gives the main window's controls their accessible names and the preview the role of a picture. A
 * fixed table pairs control ids with English texts; name_controls() looks up each control and sets
 * the translated text on it. The role takes another path: a factory registered with Qt, which Qt
 * asks when it needs the accessible interface of an object.
 */
#include "ui/accessible_names.h"

#include "platform/message_catalog.h"
#include "ui/control_ids.h"
#include "ui/controls.h"
#include "ui/preview_widget.h"
#include "ui/ui_text.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace kelvane {

namespace {

// The name is the English catalog text and is translated only when it is set on the control.
struct t_accessible_name {
    int id;
    const char* name;
};

// The table is constexpr, so for_catalog() only wraps the texts here and ui_text() translates them
// at run time. A display and its slider share one name.
constexpr t_accessible_name names[] = {
    {ids::progress, for_catalog("Progress")},
    {ids::input_folder, for_catalog("Input folder")},
    {ids::file_list, for_catalog("File list")},
    {ids::preview, for_catalog("Preview")},
    {ids::image_size, for_catalog("Picture size")},
    {ids::file_count, for_catalog("Number of files")},
    {ids::output_folder, for_catalog("Output folder")},
    {ids::size_box, for_catalog("Size")},
    {ids::box_height_box, for_catalog("Box height")},
    {ids::level_display, for_catalog("Level")},
    {ids::level_slider, for_catalog("Level")},
    {ids::quality_display, for_catalog("Quality")},
    {ids::quality_slider, for_catalog("Quality")},
    {ids::modern_quality_display, for_catalog("Quality")},
    {ids::modern_quality_slider, for_catalog("Quality")},
    {ids::effort_display, for_catalog("Effort")},
    {ids::effort_slider, for_catalog("Effort")},
    {ids::name_base, for_catalog("File name")},
    {ids::digits_spin, for_catalog("Digits")},
    {ids::start_spin, for_catalog("Start at")},
    {ids::name_pattern, for_catalog("Pattern")},
    {ids::name_check_list, for_catalog("Check names")},
    {ids::plugin_folder, for_catalog("Plug-in folder")},
    {ids::plugin_list, for_catalog("Plug-ins")},
    {ids::start_in_folder, for_catalog("Input folder at start")},
    {ids::start_out_folder, for_catalog("Output folder at start")},
    {ids::threads_box, for_catalog("Files converted at once")},
    {ids::alpha_colour_swatch, for_catalog("Background colour")},
};

// The preview is a frame to Qt (it has no meta-object of its own).
QAccessibleInterface* picture_role(const QString&, QObject* object)
{
    // Null for other objects leaves them to Qt's remaining factories and its defaults.
    if (auto* preview = dynamic_cast<PreviewWidget*>(object))
        return new QAccessibleWidget(preview, QAccessible::Graphic, ui_text("Preview"));
    return nullptr;
}

}  // namespace

// Needs the controls built and the catalog open, since it sets the names once, in the language of
// that moment. Ids with no control are passed over.
void name_controls(QWidget* main_window)
{
    for (const t_accessible_name& entry : names) {
        QWidget* control = find_control<QWidget>(main_window, entry.id);
        if (control == nullptr)
            continue;
        const QString name = ui_text(entry.name);
        control->setAccessibleName(name);
        // The edit line inside a combo or number box is read on its own.
        if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(name);
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
            for (QLineEdit* edit : spin->findChildren<QLineEdit*>())
                edit->setAccessibleName(name);
    }
}

// Qt keeps an interface once it is made, so this has to run before the preview's is first asked
// for.
void install_accessible_roles() { QAccessible::installFactory(picture_role); }

}  // namespace kelvane
