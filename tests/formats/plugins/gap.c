/* An empty pattern between two others. */
#define PLUGIN_KIND "00IN"
#define PLUGIN_PATTERNS "*.aaa;;*.bbb"
#define PLUGIN_ACCEPTS 0
#include "pattern_plugin.inc"
