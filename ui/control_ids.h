// Control ids of the main window and its pages; each control's object name
// is "id_" followed by its id, so that tests and code find it by id.
#pragma once

namespace kelvane {

namespace ids {

// Main window.
inline constexpr int convert_key = 100;  // the Return key accelerator
// find_control searches all descendants of its root, so controls on a page are found from the main
// window too. It also matches the class: a right id asked for as the wrong control type gives
// null.
inline constexpr int tab_control = 200;
// Separate from convert_key: 100 stands for the Return key that EventGate catches, 210 for a
// control.
inline constexpr int convert = 210;
inline constexpr int abort = 215;
inline constexpr int quit = 220;
inline constexpr int help = 230;
// Shares 240 with version_link, so both controls are called "id_240". Which one a search returns
// depends on the root it starts from.
inline constexpr int version = 240;
inline constexpr int always_on_top = 260;
inline constexpr int progress = 270;

// Input page.
inline constexpr int input_folder = 300;
// Numbers are grouped by hundreds: 3xx here, 4xx and 5xx for output, 6xx for file names, 7xx for
// plug-ins, 8xx for options and 9xx for the comment dialog. A new control needs a number still
// free in its window, or lookups by name become ambiguous.
inline constexpr int input_folder_set = 310;
inline constexpr int tick_all = 311;
inline constexpr int untick_all = 312;
inline constexpr int filter_bmp = 320;
inline constexpr int filter_png = 321;
inline constexpr int filter_jpeg = 322;
inline constexpr int filter_plugin = 323;
inline constexpr int filter_all = 324;
inline constexpr int file_list = 330;
inline constexpr int preview = 340;
inline constexpr int image_size = 350;
inline constexpr int file_count = 351;

// Output page.
inline constexpr int output_folder = 400;
inline constexpr int output_folder_set = 410;
inline constexpr int format_bmp = 420;
inline constexpr int format_png = 421;
inline constexpr int format_jpeg = 422;
inline constexpr int format_jpeg_transform = 423;
inline constexpr int comment_check = 440;
inline constexpr int comment_button = 450;
inline constexpr int sharpen_check = 460;
inline constexpr int shrink_check = 470;
inline constexpr int rotate_check = 480;
inline constexpr int by_width = 490;
inline constexpr int by_height = 491;
inline constexpr int by_long_edge = 492;  // the size rules follow by_width in their stored order
inline constexpr int by_short_edge = 493;
inline constexpr int fit_box = 494;
inline constexpr int by_percent = 495;
inline constexpr int size_box = 500;
inline constexpr int box_height_box = 501;
inline constexpr int quick_check = 510;
inline constexpr int on_load_check = 511;
inline constexpr int rotate_left90 = 520;
inline constexpr int rotate_180 = 521;
inline constexpr int rotate_right90 = 522;
inline constexpr int level_display = 530;
inline constexpr int level_slider = 540;
inline constexpr int interlace_check = 550;
inline constexpr int png_gray_check = 551;
inline constexpr int progressive_check = 560;
inline constexpr int jpeg_gray_check = 561;
inline constexpr int quality_display = 570;
inline constexpr int quality_slider = 580;
inline constexpr int sample_4_1 = 590;
inline constexpr int sample_1_1 = 591;
inline constexpr int markers_discard_all = 592;
inline constexpr int markers_keep_comments = 593;
inline constexpr int markers_keep_all = 594;
inline constexpr int format_webp = 424;  // the formats follow format_bmp in their stored order
inline constexpr int format_avif = 425;
inline constexpr int format_jxl = 426;
// The WebP, AVIF and JPEG XL group: the settings of the format chosen.
inline constexpr int modern_quality_display = 1000;
inline constexpr int modern_quality_slider = 1001;
inline constexpr int lossless_check = 1002;
inline constexpr int jxl_from_jpeg_check = 1003;  // OFmt 7 instead of 6
inline constexpr int effort_display = 1004;
inline constexpr int effort_slider = 1005;
inline constexpr int avif_444 = 1006;
inline constexpr int avif_422 = 1007;
inline constexpr int avif_420 = 1008;

// File-name page.
inline constexpr int name_from_input = 600;
inline constexpr int name_numbered = 601;
inline constexpr int name_by_pattern = 602;
inline constexpr int name_base = 610;
inline constexpr int digits_box = 611;
inline constexpr int start_box = 612;
inline constexpr int name_pattern = 613;
inline constexpr int digits_spin = 620;
inline constexpr int start_spin = 621;
inline constexpr int same_name_dont_save = 630;
inline constexpr int same_name_overwrite = 631;
inline constexpr int same_name_another = 632;
inline constexpr int same_name_only_newer = 633;
inline constexpr int name_check = 640;
inline constexpr int name_check_list = 650;

// Plug-in page.
inline constexpr int plugin_folder = 700;
inline constexpr int plugin_folder_set = 710;
inline constexpr int plugin_folder_clear = 720;
inline constexpr int plugin_list = 730;

// Options page.
inline constexpr int start_in_none = 800;
inline constexpr int start_in_last = 801;
inline constexpr int start_in_given = 802;
inline constexpr int start_in_folder = 810;
inline constexpr int start_in_folder_set = 820;
inline constexpr int start_out_none = 830;
inline constexpr int start_out_last = 831;
inline constexpr int start_out_given = 832;
inline constexpr int start_out_folder = 840;
inline constexpr int start_out_folder_set = 850;
inline constexpr int no_end_message = 860;
inline constexpr int threads_box = 870;  // Threads: files converted at once
// "画像の補正"
inline constexpr int exif_turn = 880;
inline constexpr int to_srgb = 881;
inline constexpr int keep_exif = 882;
inline constexpr int alpha_background = 883;
inline constexpr int alpha_colour = 884;  // the colour chooser's button
inline constexpr int alpha_colour_swatch = 885;  // shows AlphaColor
inline constexpr int drop_gps = 886;
inline constexpr int raw_preview = 887;
inline constexpr int all_frames = 888;
inline constexpr int png_alpha = 889;  // PAlpha, off while AlphaBG is on

// Comment dialog.
inline constexpr int comment_ok = 900;
// CommentDialog passes comment_ok and comment_cancel to done(), so exec() returns 900 or 910.
// Neither may become 0, which is the close box's result, and comparing with QDialog::Accepted (1)
// does not work.
inline constexpr int comment_cancel = 910;
// The dialog is a child of its owner, so while it exists a search from the owner reaches its
// controls too; its ids must differ from the owner's.
inline constexpr int comment_text = 920;

// Version window.
inline constexpr int version_ok = 250;

}  // namespace ids

}  // namespace kelvane
