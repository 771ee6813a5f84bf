// The plug-in page "プラグイン": the plug-in folder with "設定" and "解除", and
// the list of the plug-ins found in it.
#pragma once

#include "records/plugin_scan.h"
#include "records/settings.h"

#include <QWidget>

#include <functional>
#include <string>

class QLineEdit;
class QTableWidget;

namespace kelvane {

class PluginPage : public QWidget {
public:
    // Lists the plug-ins at once when the plug-in folder exists.
    PluginPage(QWidget* tab_control, t_settings& settings, t_plugin_scan& plugins, std::function<void(int)> command);

    // The folder becomes SPI; the plug-ins are looked for afresh and listed.
    void set_folder(const std::string& folder);
    // No plug-in folder, no plug-ins.
    void clear_folder();

private:
    void scan_and_list();

    t_settings& settings_;
    t_plugin_scan& plugins_;
    QLineEdit* folder_box_ = nullptr;
    QTableWidget* list_ = nullptr;
};

}  // namespace kelvane
