// Codes shared by the settings, the run and the window.
#pragma once

namespace kelvane {

namespace codes {

inline constexpr int input_all = 1000;
inline constexpr int input_bmp = 1001;
inline constexpr int input_png = 1002;
inline constexpr int input_jpeg = 1003;
inline constexpr int input_plugin = 1004;

inline constexpr int output_bmp = 2000;
inline constexpr int output_png = 2001;
inline constexpr int output_jpeg = 2002;
inline constexpr int output_jpeg_transform = 2003;

inline constexpr int markers_keep_all = 5000;
inline constexpr int markers_keep_comments = 5001;
inline constexpr int markers_discard_all = 5002;

inline constexpr int rotate_left90 = 0;
inline constexpr int rotate_180 = 1;
inline constexpr int rotate_right90 = 2;

}  // namespace codes

}  // namespace kelvane
