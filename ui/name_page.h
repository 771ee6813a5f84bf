// The file-name page "ファイル名": the naming mode with the numbered-name
// fields (enabled only while naming by number: the naming rule), the same-name handling, and the name check with its list.
// The spin controls are spin boxes: the edit box (611, 612) is the spin
// box's own line edit, the up-down (620, 621) the spin box.
#pragma once

#include "records/settings.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QButtonGroup;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace kelvane {

class NamePage : public QWidget {
public:
    NamePage(QWidget* tab_control, t_settings& settings, std::function<void(int)> command);

    // The radios 600-602 and 630-633.
    void command(int id);
    void apply_naming_rule();
    // The name base (at most 260 characters) and both spin positions. Text
    // in a spin box that is not a number of its range keeps the last valid
    // position. The name pattern as typed.
    void naming_read(t_settings& settings) const;

    void name_check_clear();
    bool name_check_insert(std::int32_t row, const std::string& input_name);
    bool name_check_set_output(std::int32_t row, const std::string& output_name);

private:
    t_settings& settings_;
    QButtonGroup* naming_group_ = nullptr;
    QButtonGroup* same_name_group_ = nullptr;
    QLineEdit* base_box_ = nullptr;
    QLineEdit* pattern_box_ = nullptr;
    QSpinBox* digits_spin_ = nullptr;
    QSpinBox* start_spin_ = nullptr;
    QList<QWidget*> numbered_controls_;  // what the naming rule enables
    QTableWidget* check_list_ = nullptr;
};

}  // namespace kelvane
