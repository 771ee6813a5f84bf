/* Upper-case patterns. */
#define PLUGIN_KIND "00IN"
/* One string holds two patterns, the first a prefix of the second. */
#define PLUGIN_PATTERNS "*.PIC;*.PIC2"
#define PLUGIN_ACCEPTS 0
#include "pattern_plugin.inc"
