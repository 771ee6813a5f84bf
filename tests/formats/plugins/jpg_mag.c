/* A pattern of a format read by the program itself, and a new one. */
#define PLUGIN_KIND "00IN"
#define PLUGIN_PATTERNS "*.JPG;*.MAG"
#define PLUGIN_ACCEPTS 0
#include "pattern_plugin.inc"
