/*
 * spi_bitmap.h - the pieces every shipped plug-in shares: its information
 * texts, the file's bytes from the given offset, and the bottom-up bitmap
 * handed back through GetPicture. Built into each plug-in; it uses nothing
 * but kelvane_spi.h and the C library.
 */
#ifndef KELVANE_PLUGINS_SPI_BITMAP_H
#define KELVANE_PLUGINS_SPI_BITMAP_H

#include "formats/kelvane_spi.h"

#include <stddef.h>
#include <stdint.h>

/* The most bytes a bitmap (pixel rows) may take: the host refuses more. A
 * fuzzing build lowers it, so that a few bytes claiming a huge picture are
 * refused instead of exhausting the fuzzer's memory. */
#ifndef SPI_BITMAP_MAX_BYTES
#define SPI_BITMAP_MAX_BYTES 0xFFFFFFFFull
#endif
/* The largest file read into memory. */
#ifndef SPI_FILE_MAX_BYTES
#define SPI_FILE_MAX_BYTES (1ull << 31)
#endif

/* info_texts[n] is the text of info number n; count entries. */
int spi_plugin_info(const char* const* info_texts, int count, int info_number, char* buffer, int buffer_length);

/* The file's bytes from offset to its end, in a block from malloc() that
 * the caller frees. Returns KELVANE_SPI_OK or the failure's result. */
int spi_read_file(const char* path, long offset, unsigned char** bytes, size_t* size);

/* A bitmap being filled: 8 bits with a 256-entry palette, 24 bits (blue,
 * green, red) or 32 bits with straight alpha (blue, green, red, alpha); or,
 * for GetPictureEx, 48 or 64 bits of 16-bit samples in the same orders. In
 * one block for a host that keeps it (see "One block" in kelvane_spi.h):
 * bits then points offset bytes into info. */
struct spi_bitmap {
    unsigned char* info; /* header, then palette or alpha masks */
    unsigned char* bits; /* rows, bottom row first */
    size_t stride;
    int32_t width;
    int32_t height;
    int bit_count;
    uint32_t offset; /* of the rows in info's block; 0: a block of their own */
};

/* Whether a picture of width x height at bit_count fits the host's limits
 * (both above 0, the rows within SPI_BITMAP_MAX_BYTES). */
int spi_bitmap_fits(int64_t width, int64_t height, int bit_count);
/* Allocates a zero-filled bitmap; KELVANE_SPI_OK, or
 * KELVANE_SPI_NO_MEMORY when it cannot be had or does not fit. */
int spi_bitmap_create(struct spi_bitmap* bitmap, int64_t width, int64_t height, int bit_count);
/* The same for GetPictureEx's record: in one block when the host takes it
 * so, and spi_bitmap_hand_over_picture then hands it over whole. */
int spi_bitmap_create_for(struct spi_bitmap* bitmap, const struct kelvane_spi_picture* picture, int64_t width,
                          int64_t height, int bit_count);
/* Row y counted from the top of the picture. */
unsigned char* spi_bitmap_row(const struct spi_bitmap* bitmap, int32_t y);
/* Palette entry index of an 8-bit bitmap. */
void spi_bitmap_set_colour(struct spi_bitmap* bitmap, int index, uint8_t red, uint8_t green, uint8_t blue);
/* Palette entries 0 to 255 of an 8-bit bitmap the grays of their index. */
void spi_bitmap_set_gray_palette(struct spi_bitmap* bitmap);
/* Makes a 32-bit bitmap whose rows have been packed as 24-bit rows (the
 * 24-bit stride apart, from the start of its block) a 24-bit bitmap. */
void spi_bitmap_narrow_to_24(struct spi_bitmap* bitmap);
/* Ends GetPicture: with result KELVANE_SPI_OK gives the bitmap to the
 * host, else frees it; returns result. */
int spi_bitmap_finish(struct spi_bitmap* bitmap, int result, kelvane_spi_handle* bitmap_info, kelvane_spi_handle* bits);
/* Writes one top-down row of interleaved 16-bit samples, red first, with
 * channels 1 to 4 as spi_bitmap_put_rgb_row, each scaled from 0..top to
 * 0..65535, into row y of a 48- or 64-bit bitmap. */
void spi_bitmap_put_deep_row(struct spi_bitmap* bitmap, int32_t y, const uint16_t* samples, int channels, uint32_t top);
/* Gives both blocks to the host through GetPicture's handles (a bitmap of
 * spi_bitmap_create). */
void spi_bitmap_hand_over(struct spi_bitmap* bitmap, kelvane_spi_handle* bitmap_info, kelvane_spi_handle* bits);
/* Frees a bitmap that is not handed over. */
void spi_bitmap_discard(struct spi_bitmap* bitmap);

/* A sample of 0 to maxval (1 to 65535) on 0 to 255, to the nearest:
 * (value x 255 + maxval / 2) / maxval in integers. */
uint8_t spi_sample_to_8(uint32_t value, uint32_t maxval);
/* GetPictureEx's record: whether the host takes 16-bit samples, and the
 * picture's colour given to it (a copy of the profile's bytes, or the coded
 * description), each written only when the host's record has room for it.
 * spi_picture_set_icc returns KELVANE_SPI_NO_MEMORY when the copy cannot
 * be made. */
int spi_picture_takes_16_bits(const struct kelvane_spi_picture* picture);
/* Whether the host takes the bitmap in one block. */
int spi_picture_takes_one_block(const struct kelvane_spi_picture* picture);
int spi_picture_set_icc(struct kelvane_spi_picture* picture, const void* bytes, size_t size);
void spi_picture_set_coded(struct kelvane_spi_picture* picture, uint16_t primaries, uint16_t transfer, uint16_t matrix,
                           int full_range);
/* Whether the colour handed over says anything. */
int spi_picture_has_colour(const struct kelvane_spi_picture* picture);
/* Whether a picture deeper than 8 bits is to be handed over in 16-bit
 * samples: the host takes them and the colour given is not plainly sRGB
 * (a coded sRGB, or nothing, leaves the plug-in's own cut to 8 bits). */
int spi_picture_wants_16_bits(const struct kelvane_spi_picture* picture);
/* Gives the bitmap to the host through the record. */
void spi_bitmap_hand_over_picture(struct spi_bitmap* bitmap, struct kelvane_spi_picture* picture);
/* GetPicture by way of a reader of GetPictureEx's record: the reader gets
 * a record without room for the colour, so it hands over the bitmap alone,
 * in 8 bits. */
typedef int (*spi_picture_reader)(const char* path, long offset, struct kelvane_spi_picture* picture);
int spi_picture_bitmap_only(spi_picture_reader read, const char* path, long offset, kelvane_spi_handle* bitmap_info,
                            kelvane_spi_handle* bitmap);
/* Defines a plug-in's GetPicture and GetPictureEx from its reader of
 * GetPictureEx's record (which takes no progress callback). */
#define SPI_PICTURE_EXPORTS(read)                                                                                      \
    KELVANE_SPI_EXPORT int GetPicture(const char* path, long offset, unsigned int flag,                                \
                                      kelvane_spi_handle* bitmap_info, kelvane_spi_handle* bitmap,                     \
                                      kelvane_spi_progress progress, long data)                                        \
    {                                                                                                                  \
        (void)flag;                                                                                                    \
        (void)progress;                                                                                                \
        (void)data;                                                                                                    \
        return spi_picture_bitmap_only(read, path, offset, bitmap_info, bitmap);                                       \
    }                                                                                                                  \
    KELVANE_SPI_EXPORT int GetPictureEx(const char* path, long offset, struct kelvane_spi_picture* picture,            \
                                        kelvane_spi_progress progress, long data)                                      \
    {                                                                                                                  \
        (void)progress;                                                                                                \
        (void)data;                                                                                                    \
        return read(path, offset, picture);                                                                            \
    }
/* GetPictureEx's frames: the frame the host wants (0 when its record has
 * no room to say), whether it asks only for their number, and the number
 * given to it. */
uint32_t spi_picture_frame(const struct kelvane_spi_picture* picture);
int spi_picture_counts_frames_only(const struct kelvane_spi_picture* picture);
void spi_picture_set_frame_count(struct kelvane_spi_picture* picture, uint32_t count);
/* The processors the host lets the reading keep busy, 0 when it does not
 * say. */
uint32_t spi_picture_threads(const struct kelvane_spi_picture* picture);
/* Frees what the record holds for the host (after a failure). */
void spi_picture_discard(struct kelvane_spi_picture* picture);

/* Sums and products of byte counts that stop at UINT64_MAX instead of
 * wrapping, for a cost made from a file's declared sizes. */
uint64_t spi_bytes_plus(uint64_t a, uint64_t b);
uint64_t spi_bytes_times(uint64_t a, uint64_t b);
/* The rows of a bitmap of width x height at bit_count, padded as the host
 * takes them (saturating). */
uint64_t spi_bitmap_bytes(int64_t width, int64_t height, int bit_count);
/* Fills GetPictureCost's record, each field only when the host's record has
 * room for it; a side beyond INT32_MAX is given as INT32_MAX. */
void spi_cost_set(struct kelvane_spi_cost* cost, int64_t width, int64_t height, uint32_t components,
                  uint32_t bits_per_sample, uint32_t frames, uint64_t peak_bytes);
/* Tells the host that the bitmap will come in one block it keeps: its
 * peak_bytes then counts the host's picture. */
void spi_cost_set_one_block(struct kelvane_spi_cost* cost);
/* The bytes the host lets the library allocate, 0 for no limit. */
uint64_t spi_picture_memory_limit(const struct kelvane_spi_picture* picture);
/* Whether the library may take bytes under that limit: checked from the
 * file's headers before the library allocates, a plug-in failing with
 * KELVANE_SPI_NO_MEMORY otherwise. */
int spi_picture_memory_allows(const struct kelvane_spi_picture* picture, uint64_t bytes);

/* Writes pixels of red, green, blue samples as blue, green, red. */
void spi_bgr_from_rgb(unsigned char* out, const unsigned char* in, uint32_t pixels);

/* Writes one top-down row of interleaved 8-bit samples, red first, with
 * channels 1 (gray), 2 (gray, alpha), 3 (RGB) or 4 (RGBA), into row y of
 * a 24- or 32-bit bitmap. */
void spi_bitmap_put_rgb_row(struct spi_bitmap* bitmap, int32_t y, const uint8_t* samples, int channels);

#endif
