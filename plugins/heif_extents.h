/*
 * A look at a HEIF file's item locations before libheif reads it: libheif
 * 1.15 allocates what an item's extent claims before it checks that the
 * bytes are there, so a file of a few hundred bytes can ask for gigabytes.
 */
#ifndef KELVANE_PLUGINS_HEIF_EXTENTS_H
#define KELVANE_PLUGINS_HEIF_EXTENTS_H

#include <stddef.h>

/* Whether every extent of the meta box's iloc lies inside the file (data
 * in the file) or inside the meta box's idat (data in the box); 1 also for
 * a file without either box, which libheif refuses on its own. */
int heif_extents_inside(const unsigned char* bytes, size_t size);

#endif
