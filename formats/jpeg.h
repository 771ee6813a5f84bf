// JPEG reading and writing through libjpeg, and lossless rotation.
#pragma once

#include "core/load_image.h"
#include "core/save_image.h"
#include "core/window_ui.h"
#include "platform/file.h"

#include <string>

// The file is open for reading at offset 0. True: the image holds a new
// block (the caller records it). False: the image is unchanged.
bool jpeg_load(t_load_image& image, platform::File& file);

// Writes the image with jpeg_quality, jpeg_progressive, jpeg_gray,
// jpeg_sampling; the comment text as a COM marker when comment_on is set.
bool jpeg_save(const t_save_image& settings, const t_load_image& image, const std::string& comment,
               platform::File& output);

// Output format 2003: reads the JPEG at input_path, turns its coefficients by
// rotation (when rotate_on), copies markers by jpeg_markers, writes output.
// With message_flag set, an input that is not a JPEG is reported through ui
// with "入力ファイルがJPEGではありません。".
bool jpeg_transform(const t_save_image& settings, const std::string& input_path, platform::File& output,
                    bool message_flag, t_window_ui& ui);
