/* An archive plug-in: never listed, never asked. */
#define PLUGIN_KIND "00AM"
#define PLUGIN_PATTERNS "*.kvx;*.arc"
#define PLUGIN_ACCEPTS 1
#include "pattern_plugin.inc"
