/* A pattern that another plug-in offers already. */
#define PLUGIN_KIND "00IN"
#define PLUGIN_PATTERNS "*.pic"
#define PLUGIN_ACCEPTS 0
#include "pattern_plugin.inc"
