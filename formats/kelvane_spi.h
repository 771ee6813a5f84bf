/*
 * kelvane_spi.h - the Kelvane image plug-in interface.
 *
 * Kelvane reads any image format for which the user has an input plug-in.
 * A plug-in is an ELF shared object whose file name ends in ".spi"; the user
 * puts it into the plug-in folder chosen in Kelvane. Build one against this
 * header alone, for example:
 *
 *     cc -shared -fPIC -o mine.spi mine.c
 *
 * and define the four functions declared below with exactly these names and
 * types. Kelvane looks them up by name (dlsym) with the C calling
 * convention, so a C++ plug-in must keep them extern "C" (this header does
 * that). A plug-in may leave out any export but GetPluginInfo: one without
 * IsSupported is never asked to read a file, one without GetPicture fails
 * every file it accepts, and GetPictureInfo is optional.
 *
 * How Kelvane uses a plug-in
 * --------------------------
 * A plug-in is loaded for one operation at a time and unloaded before the
 * operation returns, so it must keep no state between calls (its
 * constructors and destructors run on every load). Calls are synchronous.
 * Kelvane converts several files at once on several threads, but it calls
 * the plug-ins of the user's folder one call at a time: a plug-in need not
 * be safe on several threads. (The plug-ins shipped with Kelvane, in its
 * own folder, are reentrant and are called side by side.)
 *
 *  - Finding plug-ins: every *.spi of the folder is loaded and asked
 *    GetPluginInfo(0, ...). Only a plug-in whose info 0 text begins with
 *    "00IN" (an input plug-in) is used; at most 100 are used, in the order
 *    of a case-insensitive comparison of their file names.
 *  - Listing: GetPluginInfo(2, 4, ..., 20) give the file patterns of the
 *    input listing, GetPluginInfo(3, 5, ..., 21) the format names shown
 *    beside them; Kelvane asks for the next number until the result is 0.
 *    The input listing finds files by these patterns, lower-cased, and
 *    leaves out patterns of BMP, PNG and JPEG (read by Kelvane itself) and
 *    patterns already offered by an earlier plug-in; 100 patterns at most.
 *  - Reading a file whose first bytes are not a BMP, PNG or JPEG signature:
 *    Kelvane reads the first 2,176 bytes of the file (zeros after the end of
 *    a shorter file) and asks each plug-in IsSupported(path, head); when the
 *    answer is 0 it asks again with head + 128, for files that carry a
 *    128-byte header in front of the image data. The first plug-in that
 *    answers non-zero reads the file, at offset 0 or 128 respectively:
 *    GetPictureInfo, then GetPicture.
 *
 * Memory handles
 * --------------
 * Where the interface hands memory from the plug-in to Kelvane it uses a
 * handle (kelvane_spi_handle). A handle is a block obtained with malloc()
 * (or calloc() or realloc()) of the C library; "locking" it gives the block
 * itself and "unlocking" does nothing. Once a call has returned a handle
 * with a result of 0, the block belongs to Kelvane, which frees it with
 * free(); the plug-in must not touch it again. After a non-zero result
 * Kelvane ignores and never frees the handles: a failing plug-in frees
 * whatever it allocated itself.
 *
 * Bitmaps
 * -------
 * GetPicture returns two handles:
 *  - the bitmap information: a 40-byte bitmap information header
 *    (kelvane_spi_bitmap_header) followed by the palette, 4 bytes per entry
 *    (blue, green, red, 0): 2 entries for 1 bit per pixel, 16 for 4, 256 for
 *    8, none for 24;
 *  - the bitmap: the pixel rows, bottom row first, each padded with zeros to
 *    a multiple of 4 bytes (24-bit pixels blue, green, red).
 * Kelvane accepts 1, 4, 8 and 24 bits per pixel, a width and a height above
 * 0 (bottom-up rows only) and compression 0; anything else is refused and
 * the file counts as failed. Each block must hold at least the bytes that
 * these rules give (40 + palette, and row bytes x height); a smaller block
 * is refused as well.
 *
 * Pictures with transparency may be handed over as 32 bits per pixel with
 * compression KELVANE_SPI_ALPHA_BITFIELDS: the header is followed by four
 * 32-bit masks (KELVANE_SPI_RED_MASK, _GREEN_, _BLUE_, _ALPHA_MASK, in that
 * order; no other masks are accepted), and each pixel is 4 bytes: blue,
 * green, red, alpha, the colour not multiplied by the alpha (0 transparent,
 * 255 opaque). Kelvane turns such a picture into 24 bits as it does PNG
 * files with an alpha channel: composited onto the background colour when
 * the user has chosen one, else by dropping the alpha, so that the colours
 * are the pixels' own. A 32-bit bitmap with compression 0 is refused, as
 * above.
 *
 * Results
 * -------
 * GetPictureInfo and GetPicture return KELVANE_SPI_OK (0) on success and
 * one of the other KELVANE_SPI_ results below on failure; Kelvane treats
 * every non-zero result as a failure to read the file.
 *
 * A plug-in that crashes (a fault, an abort) while it reads a file ends
 * the program that called it: plug-ins run inside Kelvane's process.
 * kelvane-batch and the window program report the plug-in and the file on
 * the standard error stream before they end; see the README.
 *
 * Texts are UTF-8 byte strings, paths are full paths with "/" separators.
 */
#ifndef KELVANE_SPI_H
#define KELVANE_SPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Length of the text buffer passed to GetPluginInfo, terminating zero
 * included. */
#define KELVANE_SPI_INFO_BUFFER 261
/* Bytes of the file's beginning that IsSupported may look at. */
#define KELVANE_SPI_HEAD_BYTES 2048
/* The kind text at the start of info 0 of an input plug-in. */
#define KELVANE_SPI_KIND_INPUT "00IN"

/* Results of GetPictureInfo and GetPicture. */
#define KELVANE_SPI_OK 0
#define KELVANE_SPI_NOT_IMPLEMENTED (-1)
#define KELVANE_SPI_STOPPED 1 /* the progress callback asked to stop */
#define KELVANE_SPI_UNKNOWN_FORMAT 2 /* not a file this plug-in reads */
#define KELVANE_SPI_BROKEN_DATA 3 /* damaged or cut short */
#define KELVANE_SPI_NO_MEMORY 4 /* too large, or no memory */
#define KELVANE_SPI_READ_ERROR 6 /* the file could not be read */

/* The 32-bit bitmap with transparency: compression value and masks. */
#define KELVANE_SPI_ALPHA_BITFIELDS 6
#define KELVANE_SPI_ALPHA_MASK_BYTES 16
#define KELVANE_SPI_RED_MASK 0x00FF0000u
#define KELVANE_SPI_GREEN_MASK 0x0000FF00u
#define KELVANE_SPI_BLUE_MASK 0x000000FFu
#define KELVANE_SPI_ALPHA_MASK 0xFF000000u

/* A block from malloc(); NULL for none. */
typedef void* kelvane_spi_handle;

/* Filled by GetPictureInfo. Kelvane zero-fills it before the call and uses
 * only info_text; the other fields describe the picture for other hosts. */
struct kelvane_spi_picture_info {
    int32_t left; /* position of the picture, normally 0 */
    int32_t top;
    int32_t width; /* pixels */
    int32_t height;
    uint16_t x_density; /* pixels per unit, 0 when unknown */
    uint16_t y_density;
    int16_t colour_depth; /* bits per pixel */
    int16_t reserved; /* alignment; leave 0 */
    kelvane_spi_handle info_text; /* NULL, or a zero-terminated text that
                                      Kelvane frees */
};

/* The 40-byte bitmap information header at the start of GetPicture's first
 * handle, in the machine's byte order. */
struct kelvane_spi_bitmap_header {
    uint32_t size; /* 40 */
    int32_t width; /* > 0 */
    int32_t height; /* > 0: rows bottom first */
    uint16_t planes; /* 1 */
    uint16_t bit_count; /* 1, 4, 8, 24, or 32 with alpha */
    uint32_t compression; /* 0; KELVANE_SPI_ALPHA_BITFIELDS for 32 */
    uint32_t image_size; /* may be 0 */
    int32_t x_pixels_per_metre;
    int32_t y_pixels_per_metre;
    uint32_t colours_used; /* may be 0 */
    uint32_t colours_important;
};

/* Called by GetPicture as the work proceeds (numerator of denominator done)
 * with the data passed to GetPicture. Kelvane's callback always returns 0:
 * go on; a non-zero result would ask the plug-in to stop. */
typedef int (*kelvane_spi_progress)(int numerator, int denominator, long data);

#if defined(__GNUC__)
#define KELVANE_SPI_EXPORT __attribute__((visibility("default")))
#else
#define KELVANE_SPI_EXPORT
#endif

/* Writes the numbered information text into buffer (at most buffer_length
 * bytes, KELVANE_SPI_INFO_BUFFER, terminating zero included) and returns
 * its length in bytes; returns 0 when the numbered entry does not exist.
 *   0: the plug-in kind; "00IN" followed by anything for an input plug-in
 *   1: the plug-in's name and version, for people
 *   2, 4, ..., 20: file patterns separated by ";", e.g. "*.abc;*.def"
 *   3, 5, ..., 21: the name of the format of the preceding patterns
 * An empty pattern ("*.abc;;*.def") ends Kelvane's pattern list there. */
KELVANE_SPI_EXPORT int GetPluginInfo(int info_number, char* buffer, int buffer_length);

/* Non-zero when the plug-in can read the file at path. head points to
 * KELVANE_SPI_HEAD_BYTES bytes of the file, from offset 0 or 128 (the
 * plug-in cannot tell which; see above); bytes past the end of the file
 * are 0. The plug-in may also open the file itself. */
KELVANE_SPI_EXPORT int IsSupported(const char* path, const unsigned char* head);

/* Describes the picture in the file at path, whose image data begin at
 * offset (0 or 128). flag is always 0: read from the file. Returns 0 on
 * success; info->info_text may then hold a handle that Kelvane frees. */
KELVANE_SPI_EXPORT int GetPictureInfo(const char* path, long offset, unsigned int flag,
                                      struct kelvane_spi_picture_info* info);

/* Reads the picture in the file at path, whose image data begin at offset
 * (0 or 128). flag is always 0: read from the file, no special output. On
 * success returns 0 and sets *bitmap_info and *bitmap to the two handles
 * described under "Bitmaps" (both are NULL on entry); Kelvane frees them.
 * progress may be called with data as its last argument. */
KELVANE_SPI_EXPORT int GetPicture(const char* path, long offset, unsigned int flag, kelvane_spi_handle* bitmap_info,
                                  kelvane_spi_handle* bitmap, kelvane_spi_progress progress, long data);

/* The types of the four exports, for hosts that look them up. */
typedef int (*kelvane_spi_get_plugin_info)(int, char*, int);
typedef int (*kelvane_spi_is_supported)(const char*, const unsigned char*);
typedef int (*kelvane_spi_get_picture_info)(const char*, long, unsigned int, struct kelvane_spi_picture_info*);
typedef int (*kelvane_spi_get_picture)(const char*, long, unsigned int, kelvane_spi_handle*, kelvane_spi_handle*,
                                       kelvane_spi_progress, long);

#ifdef __cplusplus
}
#endif

#endif
