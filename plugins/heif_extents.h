/*
 * A look at a HEIF file's item locations and derived pictures before
 * libheif reads it: libheif 1.15 allocates what an item's extent claims
 * before it checks that the bytes are there, and a grid's or an overlay's
 * whole picture before it decodes a tile, so a file of a few hundred bytes
 * can ask for gigabytes.
 */
#ifndef KELVANE_PLUGINS_HEIF_EXTENTS_H
#define KELVANE_PLUGINS_HEIF_EXTENTS_H

#include <stddef.h>
#include <stdint.h>

/* Whether every extent of the meta box's iloc lies inside the file (data
 * in the file) or inside the meta box's idat (data in the box); 1 also for
 * a file without either box, which libheif refuses on its own. */
int heif_extents_inside(const unsigned char* bytes, size_t size);

/* The pixels of the largest picture a grid or an overlay item of the file
 * declares (its own description, not its ispe): libheif allocates that
 * picture whole before it decodes a tile. 0 when there is none. */
uint64_t heif_largest_derived_pixels(const unsigned char* bytes, size_t size);

#endif
