/* Accepts every file and then fails to read it. */
#define PLUGIN_KIND "00IN"
#define PLUGIN_PATTERNS "*.kvx"
#define PLUGIN_ACCEPTS 1
#include "pattern_plugin.inc"
