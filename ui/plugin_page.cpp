#include "ui/plugin_page.h"

#include "formats/spi.h"
#include "ui/control_ids.h"
#include "ui/controls.h"
#include "ui/report_list.h"
#include "ui/ui_text.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace kelvane {

PluginPage::PluginPage(QWidget* tab_control, t_settings& settings, t_plugin_scan& plugins,
                       std::function<void(int)> command)
    : QWidget(tab_control), settings_(settings), plugins_(plugins)
{
    make_label(this, ui_text("Folder"), {10, 20, 40, 15});
    for (const auto& [id, text, rect] :
         {std::tuple{ids::plugin_folder_set, ui_text("Browse"), QRect{491, 16, 40, 21}},
          std::tuple{ids::plugin_folder_clear, ui_text("Clear"), QRect{535, 16, 40, 21}}}) {
        QPushButton* button = make_push_button(this, id, text, rect);
        connect(button, &QAbstractButton::clicked, this, [command, id = id] { command(id); });
    }
    folder_box_ = make_edit_box(this, ids::plugin_folder, {56, 17, 431, 19}, {.read_only = true});
    list_ = make_report_list(this, ids::plugin_list, {6, 56, 568, 298},
                             {{ui_text("File name"), 140}, {ui_text("Extensions"), 190}, {ui_text("Formats"), 234}});

    if (!settings_.plugin_folder.empty())
        folder_box_->setText(QString::fromStdString(settings_.plugin_folder));
    // A folder gone since the last start is shown but not listed; the
    // shipped plug-ins are listed after the user's.
    scan_and_list();
}

void PluginPage::set_folder(const std::string& folder)
{
    folder_box_->setText(QString::fromStdString(folder));
    settings_.plugin_folder = folder;
    scan_and_list();
}

void PluginPage::clear_folder()
{
    // Only the user's folder goes; the shipped plug-ins stay listed.
    settings_.plugin_folder.clear();
    folder_box_->clear();
    scan_and_list();
}

void PluginPage::scan_and_list()
{
    spi_scan(plugins_, settings_.plugin_folder);
    list_->setRowCount(0);
    // A shipped plug-in by its own name: its file is the program's, named
    // after the extension it reads, which tells the user nothing more.
    for (const t_spi_row& row : spi_list_rows(plugins_)) {
        const std::string& shown = row.shipped && !row.name.empty() ? row.name : row.file_name;
        append_report_row(list_, {QString::fromStdString(shown), QString::fromStdString(row.extensions),
                                  QString::fromStdString(row.formats)});
        list_->item(list_->rowCount() - 1, 0)->setToolTip(QString::fromStdString(row.file_name));
    }
}

}  // namespace kelvane
