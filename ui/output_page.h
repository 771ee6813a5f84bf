// The output page "出力設定": the output folder with its history, the output
// format and every processing and writer option, with two enable rules: the
// transform rule (the lossless JPEG rotation is offered only for JPEG input)
// and the format rule (each output format enables the options it uses).
// WebP, AVIF and JPEG XL share one group below JPEG's, which shows the
// settings of the one chosen.
#pragma once

#include "records/settings.h"
#include "run/settings_file.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kelvane {

class OutputPage : public QWidget {
public:
    OutputPage(QWidget* tab_control, t_settings& settings, const t_folder_settings& folders,
               std::function<void(int)> command);

    QComboBox* folder_combo() const { return folder_combo_; }
    QLineEdit* size_box() const { return size_box_; }
    QCheckBox* shrink_check() const { return shrink_check_; }
    QCheckBox* comment_check() const { return comment_check_; }

    // The settings commands of the page (420-426, 440-594 except 450,
    // 1000-1008).
    void command(int id);
    void apply_transform_rule();
    void apply_format_rule();

private:
    void build_general();
    void build_shrink_and_rotation();
    void build_png();
    void build_jpeg();
    void build_more_size_rules();
    void build_modern();
    // Where the chosen format among WebP, AVIF and JPEG XL keeps what the
    // group shows; the effort is WebP's method, AVIF's speed (higher is
    // faster) or JPEG XL's effort.
    struct t_modern_fields {
        std::uint8_t* quality;
        std::uint8_t* lossless;
        std::uint8_t* effort;
        int lowest_effort, highest_effort;
        const char* effort_text;
    };
    t_modern_fields modern_fields() const;
    void show_modern_settings();
    // 「JPEGを無劣化変換」 needs JPEG input and JPEG XL output.
    void apply_recompression_rule();
    // The size box's unit: pixels, or percent by the percentage rule.
    void apply_size_unit();
    void set_initial_states();
    void track_bar_moved(QSlider* slider, int position);

    t_settings& settings_;
    QComboBox* folder_combo_ = nullptr;
    QButtonGroup* format_group_ = nullptr;
    QButtonGroup* direction_group_ = nullptr;
    QButtonGroup* rotation_group_ = nullptr;
    QButtonGroup* sampling_group_ = nullptr;
    QButtonGroup* marker_group_ = nullptr;
    QCheckBox* sharpen_check_ = nullptr;
    QCheckBox* shrink_check_ = nullptr;
    QCheckBox* rotate_check_ = nullptr;
    QPushButton* comment_button_ = nullptr;
    QCheckBox* comment_check_ = nullptr;
    QLineEdit* size_box_ = nullptr;
    QLineEdit* box_height_box_ = nullptr;
    QLabel* more_rules_label_ = nullptr;
    QLabel* pixels_label_ = nullptr;
    QCheckBox* quick_check_ = nullptr;
    QCheckBox* on_load_check_ = nullptr;
    QLabel* level_label_ = nullptr;
    QLineEdit* level_box_ = nullptr;
    QSlider* level_slider_ = nullptr;
    QCheckBox* interlace_check_ = nullptr;
    QCheckBox* png_gray_check_ = nullptr;
    QLabel* quality_label_ = nullptr;
    QLineEdit* quality_box_ = nullptr;
    QSlider* quality_slider_ = nullptr;
    QCheckBox* progressive_check_ = nullptr;
    QCheckBox* jpeg_gray_check_ = nullptr;
    QLabel* sampling_label_ = nullptr;
    QLabel* segments_label_ = nullptr;
    QLabel* modern_quality_label_ = nullptr;
    QLineEdit* modern_quality_box_ = nullptr;
    QSlider* modern_quality_slider_ = nullptr;
    QCheckBox* lossless_check_ = nullptr;
    QCheckBox* jxl_from_jpeg_check_ = nullptr;
    QLabel* effort_label_ = nullptr;
    QLineEdit* effort_box_ = nullptr;
    QSlider* effort_slider_ = nullptr;
    QLabel* avif_sampling_label_ = nullptr;
    QButtonGroup* avif_sampling_group_ = nullptr;
};

}  // namespace kelvane
