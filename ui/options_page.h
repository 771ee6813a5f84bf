// The options page "オプション": the start-up input and output folders (each
// folder box and its button enabled only while "指定フォルダ" is chosen), the
// end-message check box, the number of files a run
// converts at once, and the picture corrections "画像の補正".
#pragma once

#include "records/window_settings.h"
#include "run/settings_file.h"
#include "window/window_ui.h"

#include <QWidget>

#include <QColor>

#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QLineEdit;
class QSpinBox;

namespace kelvane {

class OptionsPage : public QWidget {
public:
    // The folder boxes show ISPath and OSPath.
    OptionsPage(QWidget* tab_control, t_window_settings& window, t_settings& settings, const t_folder_settings& folders,
                std::function<void(int)> command);

    // The radios 800-802, 830-832 and the check box 860.
    void command(int id);
    void apply_start_input_rule();  // the given input folder's box and button
    void apply_start_output_rule();  // the given output folder's box and button

    // Box 810 or 840: ISPath or OSPath at closing.
    std::string start_folder(folder_box box) const;
    void set_start_folder(folder_box box, const std::string& folder);

    // Asks for AlphaColor, starting from the current one; nothing when cancelled.
    using t_colour_chooser = std::function<std::optional<QColor>(QWidget* owner, QColor current)>;
    void set_colour_chooser(t_colour_chooser chooser) { colour_chooser_ = std::move(chooser); }

private:
    struct t_start_group {
        QButtonGroup* radios = nullptr;
        QLineEdit* box = nullptr;
        QList<QWidget*> given_controls;  // enabled for "フォルダを指定する"
    };
    t_start_group build_start_group(const char* title, int first_id, int top, const std::string& folder);
    void build_threads_box();
    void build_corrections_group();
    QCheckBox* correction_check(int id, const char* text, QRect rect, std::uint8_t& setting);
    void choose_alpha_colour();
    void show_alpha_colour();
    void apply_alpha_rule();  // the colour button follows AlphaBG

    t_window_settings& window_;
    t_settings& settings_;
    t_start_group input_;
    t_start_group output_;
    QCheckBox* end_message_check_ = nullptr;
    QSpinBox* threads_box_ = nullptr;
    QPushButton* colour_button_ = nullptr;
    QLabel* colour_swatch_ = nullptr;
    QCheckBox* png_alpha_check_ = nullptr;
    t_colour_chooser colour_chooser_;
};

}  // namespace kelvane
