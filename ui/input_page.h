// The input page "入力設定": the input folder with its history, the input
// filter, the file list with its ticks, the preview frame and the file count.
#pragma once

#include "records/settings.h"
#include "run/settings_file.h"
#include "ui/file_list_model.h"

#include <QWidget>

#include <array>
#include <functional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTableView;

namespace kelvane {

class PreviewWidget;

class InputPage : public QWidget {
public:
    // command receives the id of every control that the dispatcher routes.
    InputPage(QWidget* tab_control, t_settings& settings, const t_folder_settings& folders,
              std::function<void(int)> command);

    QComboBox* folder_combo() const { return folder_combo_; }
    FileListModel& files() { return files_; }
    QLineEdit* count_box() const { return count_box_; }
    QTableView* file_list() const { return file_list_; }
    PreviewWidget* preview() const { return preview_; }
    QLineEdit* image_size_box() const { return image_size_box_; }
    // The filter code of a filter radio's id (320-324).
    static t_input_format filter_code(int id);

private:
    void build_list_view();

    t_settings& settings_;
    QComboBox* folder_combo_ = nullptr;
    QButtonGroup* filter_group_ = nullptr;
    QTableView* file_list_ = nullptr;
    FileListModel files_;
    PreviewWidget* preview_ = nullptr;
    QLineEdit* image_size_box_ = nullptr;
    QLineEdit* count_box_ = nullptr;
};

}  // namespace kelvane
