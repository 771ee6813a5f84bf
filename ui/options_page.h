// The options page "オプション": the start-up input and output folders (rules
// R4 and R5), the end-message check box and the number of files a run
// converts at once.
#pragma once

#include "records/active_window.h"
#include "run/settings.h"
#include "run/window_ui.h"

#include <QWidget>

#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace kelvane {

class OptionsPage : public QWidget {
public:
    // The folder boxes show ISPath and OSPath.
    OptionsPage(QWidget* tab_control, t_active_window& window, t_save_image& settings,
                const t_folder_settings& folders, std::function<void(int)> command);

    // The radios 800-802, 830-832 and the check box 860.
    void command(int id);
    void apply_start_input_rule();   // R4
    void apply_start_output_rule();  // R5

    // Box 810 or 840: ISPath or OSPath at closing.
    std::string start_folder(folder_box box) const;
    void set_start_folder(folder_box box, const std::string& folder);

private:
    struct t_start_group {
        QButtonGroup* radios = nullptr;
        QLineEdit* box = nullptr;
        QList<QWidget*> given_controls;  // enabled for "フォルダを指定する"
    };
    t_start_group build_start_group(const char* title, int first_id, int top, const std::string& folder);
    void build_threads_box();

    t_active_window& window_;
    t_save_image& settings_;
    t_start_group input_;
    t_start_group output_;
    QCheckBox* end_message_check_ = nullptr;
    QSpinBox* threads_box_ = nullptr;
};

}  // namespace kelvane
