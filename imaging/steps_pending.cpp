// Placeholders until the image steps exist: every step fails, so a run that
// asks for one counts the file as failed.
#include "imaging/rotate.h"
#include "imaging/sharpen.h"
#include "imaging/shrink.h"

void rotate_pixels_left90(const t_load_image&, const t_image_block&) {}
void rotate_pixels_180(const t_load_image&, const t_image_block&) {}
void rotate_pixels_right90(const t_load_image&, const t_image_block&) {}
bool rotate_image(t_load_image&, t_rotate_pixels) { return false; }
bool shrink_image(t_load_image&, const t_save_image&) { return false; }
bool sharpen_image(t_load_image&) { return false; }
