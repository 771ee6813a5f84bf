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
 * and define the functions declared below with exactly these names and
 * types. Kelvane looks them up by name (dlsym) with the C calling
 * convention, so a C++ plug-in must keep them extern "C" (this header does
 * that). A plug-in may leave out any export but GetPluginInfo: one without
 * IsSupported is never asked to read a file, one without GetPicture (or
 * GetPictureEx) fails every file it accepts, and GetPictureInfo is
 * optional. GetPictureEx, which also hands over the picture's colour,
 * samples deeper than 8 bits and damage, is optional too: a plug-in made
 * with only the first four works as it always has. So does GetPictureCost,
 * which tells before the reading what memory it will take.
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
 *    GetPictureInfo, then GetPictureEx when the plug-in has it, else
 *    GetPicture.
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
 * Colour, deep samples and damage (GetPictureEx)
 * ---------------------------------------------
 * GetPictureEx returns the two handles of GetPicture inside a
 * kelvane_spi_picture record, and beside them:
 *  - the picture's colour (kelvane_spi_colour): the ICC profile the file
 *    carries, or the coded colour description it carries instead (colour
 *    primaries, transfer characteristics, matrix coefficients and range, as
 *    the code points of ITU-T H.273 that HEIF's nclx, AVIF, JPEG XL's
 *    colour encoding and PNG's cICP use), or nothing. Kelvane converts the
 *    picture from it to sRGB when the user asks for that (ToSRGB), building
 *    a profile from a coded description with LittleCMS. Pictures with
 *    neither are taken to be sRGB. The pixels are handed over as decoded,
 *    in the colour space the description gives: a plug-in converts no
 *    colours itself. Matrix coefficients and range describe the coded
 *    samples, which the plug-in has already turned into RGB; Kelvane
 *    records them only.
 *  - deeper samples: when Kelvane sets KELVANE_SPI_ACCEPTS_16_BITS in
 *    accepts, a picture of more than 8 bits per sample may be handed over
 *    as 48 bits per pixel (blue, green, red) or 64 (blue, green, red,
 *    alpha), each sample 16 bits in the machine's byte order, 0 to 65535,
 *    with compression KELVANE_SPI_DEEP_SAMPLES and no masks; rows bottom
 *    first, padded to 4 bytes, as any other bitmap. Kelvane converts such
 *    a picture's colours from the full samples and only then cuts them to
 *    8 bits, rounding (v * 255 + 32767) / 65535. Without the flag, and for
 *    pictures of 8 bits, the bitmaps described under "Bitmaps" only.
 *  - damage: a picture of which the plug-in could decode only a part
 *    (KELVANE_SPI_DAMAGE_END_MISSING) is handed over with what it has, the
 *    rest filled as the plug-in chooses (gray or black); Kelvane converts it
 *    and tells the user the file's data are damaged.
 * The record begins with its size, set by Kelvane before the call to the
 * size of the record it knows, all other fields zero. A plug-in writes only
 * the fields that lie within that size (KELVANE_SPI_PICTURE_HAS), so that
 * plug-ins and Kelvane built against different versions of this header
 * work together. On success the icc handle, like the bitmap handles,
 * belongs to Kelvane.
 *
 * Requests (GetPictureEx)
 * -----------------------
 * The record also says what Kelvane will do with the picture. With
 * KELVANE_SPI_REQUEST_PREVIEW in request (the user's choice, for camera
 * raw files), a plug-in may hand over a preview stored in the file instead
 * of the picture itself, much quicker to read, when the preview as shown
 * (upright) is at least least_width wide and least_height high: 0 for a
 * side that the output does not bound (the other side fixes the size), both
 * 0 when the whole picture is needed. These fields, like the others, are
 * read only when the record's size covers them.
 * With KELVANE_SPI_REQUEST_SCALED (set only with both least sizes above 0
 * and below the picture's), Kelvane shrinks the picture to least_width x
 * least_height anyway: a plug-in whose library decodes at a reduced size
 * may hand the picture over at any size from that one up, the aspect ratio
 * kept, as near it as its library's scaling keeps the picture good;
 * Kelvane makes the rest of the shrink. A plug-in may ignore the request.
 *
 * One block (GetPictureEx)
 * ------------------------
 * When Kelvane sets KELVANE_SPI_ACCEPTS_ONE_BLOCK in accepts, a plug-in may
 * hand the bitmap over in one block instead of two: bitmap_info then holds
 * the header, the palette or masks, and from bitmap_offset on the rows, as
 * "Bitmaps" and the sections above describe them; bitmap stays NULL and
 * bitmap_offset is at least 40 plus the palette's or the masks' bytes. A
 * picture of 1, 4, 8 or 24 bits is then kept in that very block, which
 * Kelvane frees with free() when it is done with the picture, instead of
 * being copied: a photo takes its memory once, not twice. A bitmap_offset
 * left 0 means the two blocks of GetPicture. The block is checked as the
 * two are: too small for its rows, or a bitmap handle beside an offset, and
 * the file counts as failed.
 *
 * Memory (GetPictureCost)
 * -----------------------
 * Kelvane converts several files at once within a budget of memory. Before
 * it asks for a picture it asks GetPictureCost, when the plug-in has it,
 * what reading the file will take: the picture's size and samples as the
 * file declares them, the frames the reading decodes, and peak_bytes, the
 * most the plug-in and its library hold at once while GetPictureEx or
 * GetPicture reads the file (the file's bytes in memory, the library's own
 * buffers and the handed-over blocks), and one_block, set to 1 when the
 * bitmap will come in one block that Kelvane keeps (see "One block"), so
 * that the picture is not counted twice. The answer comes from the file's
 * headers alone: nothing is decoded. Kelvane charges it to the budget
 * before the reading starts, so that a file waits while the files beside
 * it take the room it needs, and refuses a file that declares far more
 * pixels than its bytes can hold before it is read. Optional: without it
 * Kelvane estimates from GetPictureInfo's width, height and depth. The
 * record begins with its size, as kelvane_spi_picture does. Its frame (when
 * its size covers it) is the frame that GetPictureEx will be asked for
 * (see "Frames"): a plug-in whose later frames take more than the first
 * answers for that one.
 *
 * GetPictureEx's record then carries memory_limit (when its size covers
 * it): the bytes the plug-in's library may allocate for this file, or 0
 * for no limit. A plug-in whose library takes an allocator or a limit
 * passes it on, and fails with KELVANE_SPI_NO_MEMORY beyond it.
 *
 * Frames (GetPictureEx)
 * ---------------------
 * A file of several pages or frames (a multi-page TIFF, an animated GIF
 * or WebP, a HEIF file of several images) is read a frame at a time when
 * the user asks for all of them. Kelvane sets frame, the frame it wants,
 * 0 the first; a plug-in that reads such files hands over that frame and
 * sets frame_count to the number of frames the file holds. With
 * KELVANE_SPI_REQUEST_FRAME_COUNT in request only frame_count is asked
 * for: the plug-in may hand over no bitmaps (any it does hand over are
 * freed). A frame_count left 0 counts as 1: the file is read as one
 * picture, as with a plug-in that knows nothing of frames. A frame at or
 * beyond the count is KELVANE_SPI_BROKEN_DATA.
 *
 * Threads (GetPictureEx)
 * ----------------------
 * Kelvane converts several files at once, each on a thread of its own.
 * threads (when the record's size covers it) says how many processors the
 * reading of this file may keep busy, its own thread included: 1 while
 * every processor converts a file, more when some are idle, 0 when Kelvane
 * does not say. A plug-in whose library decodes on threads of its own
 * keeps it to that many, so that files side by side do not crowd each
 * other off the processors.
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

#include <stddef.h>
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

/* The bitmap of 16-bit samples that GetPictureEx may hand over. */
#define KELVANE_SPI_DEEP_SAMPLES 7

/* Flags of kelvane_spi_picture.accepts. */
#define KELVANE_SPI_ACCEPTS_16_BITS 1u
#define KELVANE_SPI_ACCEPTS_ONE_BLOCK 2u

/* Values of kelvane_spi_colour.kind. */
#define KELVANE_SPI_COLOUR_NONE 0 /* nothing said: taken as sRGB */
#define KELVANE_SPI_COLOUR_ICC 1 /* icc and icc_bytes hold the profile */
#define KELVANE_SPI_COLOUR_CODED 2 /* the code points below */

/* Values of kelvane_spi_picture.damage. */
#define KELVANE_SPI_DAMAGE_NONE 0
#define KELVANE_SPI_DAMAGE_END_MISSING 1 /* decoded in part: the end is missing */

/* A block from malloc(); NULL for none. */
typedef void* kelvane_spi_handle;

/* The colour a picture's file gives for its pixels. */
struct kelvane_spi_colour {
    uint32_t kind; /* KELVANE_SPI_COLOUR_ */
    uint32_t icc_bytes; /* ICC: the profile's length */
    kelvane_spi_handle icc; /* ICC: the whole profile, from malloc() */
    /* CODED: ITU-T H.273 code points, e.g. primaries 1 (BT.709, sRGB's), 9
     * (BT.2020), 12 (Display P3); transfer 1 (BT.709), 8 (linear), 13
     * (sRGB's curve), 16 (PQ), 18 (HLG); matrix 0 (RGB), 1, 6, 9. */
    uint16_t primaries;
    uint16_t transfer;
    uint16_t matrix;
    uint8_t full_range; /* 1: full range, 0: limited (video) range */
    uint8_t reserved; /* leave 0 */
};

/* Bits of kelvane_spi_picture.request: a preview stored in the file will
 * do when it is as large as least_width and least_height ask. */
#define KELVANE_SPI_REQUEST_PREVIEW 0x1u
/* Only the number of frames is asked for; see "Frames". */
#define KELVANE_SPI_REQUEST_FRAME_COUNT 0x2u
/* The picture may be handed over decoded at a reduced size. */
#define KELVANE_SPI_REQUEST_SCALED 0x4u

/* The record GetPictureEx fills; see "Colour, deep samples and damage". */
struct kelvane_spi_picture {
    uint32_t size; /* set by Kelvane: the bytes of the record it knows */
    uint32_t accepts; /* set by Kelvane: KELVANE_SPI_ACCEPTS_ flags */
    kelvane_spi_handle bitmap_info; /* as GetPicture's */
    kelvane_spi_handle bitmap;
    struct kelvane_spi_colour colour;
    uint32_t damage; /* KELVANE_SPI_DAMAGE_ */
    uint32_t reserved; /* leave 0 */
    /* Set by Kelvane; see "Requests". */
    uint32_t request; /* KELVANE_SPI_REQUEST_ flags */
    int32_t least_width;
    int32_t least_height;
    /* Set by Kelvane; see "Memory". */
    uint64_t memory_limit; /* bytes the library may allocate; 0: no limit */
    /* See "Frames". */
    uint32_t frame; /* set by Kelvane: the frame wanted, 0 the first */
    uint32_t frame_count; /* set by the plug-in: the frames of the file */
    /* Set by Kelvane; see "Threads". */
    uint32_t threads; /* processors the reading may keep busy; 0: unsaid */
    /* Set by the plug-in; see "One block". */
    uint32_t bitmap_offset; /* the rows' offset in bitmap_info; 0: two blocks */
};

/* Whether the record, of the size Kelvane set, holds the field. */
#define KELVANE_SPI_PICTURE_HAS(picture, field)                                                                        \
    ((picture)->size >= offsetof(struct kelvane_spi_picture, field) + sizeof((picture)->field))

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

/* Filled by GetPictureCost; see "Memory". Kelvane sets size and
 * zero-fills the rest before the call; a plug-in writes only the fields
 * within size (KELVANE_SPI_COST_HAS). */
struct kelvane_spi_cost {
    uint32_t size; /* set by Kelvane: the bytes of the record it knows */
    uint32_t frames; /* frames (or images of a grid) the reading decodes */
    int32_t width; /* pixels of the picture handed over */
    int32_t height;
    uint32_t components; /* samples per pixel the library decodes */
    uint32_t bits_per_sample; /* as coded */
    uint64_t peak_bytes; /* the most held at once while the file is read */
    uint32_t frame; /* set by Kelvane: the frame to be read, 0 the first */
    uint32_t one_block; /* 1: the bitmap comes in one block (see "One block") */
};

#define KELVANE_SPI_COST_HAS(cost, field)                                                                              \
    ((cost)->size >= offsetof(struct kelvane_spi_cost, field) + sizeof((cost)->field))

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

/* Reads the picture as GetPicture does, into picture: its two bitmap
 * handles, its colour, and whether it is damaged (see "Colour, deep
 * samples and damage"). picture->size and picture->accepts are set, every
 * other field is zero on entry. Returns 0 on success; a failure leaves the
 * handles to the plug-in, as GetPicture's. Optional: Kelvane calls
 * GetPicture when a plug-in lacks it. */
KELVANE_SPI_EXPORT int GetPictureEx(const char* path, long offset, struct kelvane_spi_picture* picture,
                                    kelvane_spi_progress progress, long data);

/* Tells from the file's headers what reading it will take (see
 * "Memory"). Returns 0 on success, a failure result when the headers
 * cannot be read. Optional. */
KELVANE_SPI_EXPORT int GetPictureCost(const char* path, long offset, struct kelvane_spi_cost* cost);

/* The types of the exports, for hosts that look them up. */
typedef int (*kelvane_spi_get_plugin_info)(int, char*, int);
typedef int (*kelvane_spi_is_supported)(const char*, const unsigned char*);
typedef int (*kelvane_spi_get_picture_info)(const char*, long, unsigned int, struct kelvane_spi_picture_info*);
typedef int (*kelvane_spi_get_picture)(const char*, long, unsigned int, kelvane_spi_handle*, kelvane_spi_handle*,
                                       kelvane_spi_progress, long);
typedef int (*kelvane_spi_get_picture_ex)(const char*, long, struct kelvane_spi_picture*, kelvane_spi_progress, long);
typedef int (*kelvane_spi_get_picture_cost)(const char*, long, struct kelvane_spi_cost*);

#ifdef __cplusplus
}
#endif

#endif
