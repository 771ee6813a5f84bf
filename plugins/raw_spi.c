/*
 * raw.spi - camera raw files: the plug-in's information and the check of
 * a file's head. Pictures are developed by raw-reader.so (raw.c) through
 * LibRaw, loaded when first needed (spi_reader.h).
 *
 * A file is taken when its first bytes are those of a raw format and
 * LibRaw opens it. The formats built on TIFF (DNG, CR2, NEF, ARW, PEF...)
 * begin as any TIFF does: LibRaw is asked only about those whose first
 * directory says a camera made them, so that the TIFF plug-in after this
 * one keeps the scanner's and the editor's TIFF files.
 */
#include "spi_bitmap.h"
#include "spi_reader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* const info_texts[] = {
    "00IN", "Kelvane camera raw reader 1.0 (LibRaw)",
    "*.dng;*.cr2;*.cr3;*.crw;*.nef;*.nrw;*.arw;*.srf;*.sr2;*.raf;*.orf;*.rw2;*.rwl;*.pef;*.srw;*.x3f;*.erf;*.kdc;*."
    "dcr;*.mrw;*.3fr;*.fff;*.iiq;*.mef;*.mos",
    "Camera RAW"};

KELVANE_SPI_EXPORT int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    return spi_plugin_info(info_texts, (int)(sizeof info_texts / sizeof info_texts[0]), info_number, buffer,
                           buffer_length);
}

/* Raw formats that are not TIFF, by their first bytes. */
static int has_raw_signature(const unsigned char* head)
{
    static const struct {
        size_t at;
        size_t length;
        const char* bytes;
    } signatures[] = {
        {4, 8, "ftypcrx "}, /* CR3 */
        {0, 15, "FUJIFILMCCD-RAW"}, /* RAF */
        {0, 4, "IIRO"}, /* ORF */
        {0, 4, "IIRS"},
        {0, 4, "MMOR"},
        {0, 4, "IIU\0"}, /* RW2, RWL */
        {0, 14, "II\x1a\0\0\0HEAPCCDR"}, /* CRW */
        {0, 4, "\0MRM"}, /* MRW */
        {0, 4, "FOVb"}, /* X3F */
    };
    for (size_t i = 0; i < sizeof signatures / sizeof signatures[0]; ++i)
        if (memcmp(head + signatures[i].at, signatures[i].bytes, signatures[i].length) == 0)
            return 1;
    return 0;
}

static uint32_t read_u16(const unsigned char* at, int big_endian)
{
    return big_endian ? (uint32_t)at[0] << 8 | at[1] : (uint32_t)at[1] << 8 | at[0];
}

static uint32_t read_u32(const unsigned char* at, int big_endian)
{
    return big_endian ? read_u16(at, 1) << 16 | read_u16(at + 2, 1) : read_u16(at + 2, 0) << 16 | read_u16(at, 0);
}

/* The byte order of a classic TIFF header: 0 little-endian, 1 big-endian,
 * -1 not a TIFF. */
static int tiff_byte_order(const unsigned char* head)
{
    if (memcmp(head, "II*\0", 4) == 0)
        return 0;
    if (memcmp(head, "MM\0*", 4) == 0)
        return 1;
    return -1;
}

/* The most directory entries looked at. */
#define MOST_ENTRIES 256

/* Whether the TIFF file's first directory holds a camera's tags:
 * DNGVersion, or the Make of the camera. Canon's CR2 says "CR" after the
 * header as well. */
static int is_camera_tiff(FILE* file, const unsigned char* head, int big_endian)
{
    if (head[8] == 'C' && head[9] == 'R')
        return 1;
    unsigned char count[2];
    if (fseek(file, (long)read_u32(head + 4, big_endian), SEEK_SET) != 0 || fread(count, 1, 2, file) != 2)
        return 0;
    uint32_t entries = read_u16(count, big_endian);
    if (entries > MOST_ENTRIES)
        entries = MOST_ENTRIES;
    unsigned char directory[12 * MOST_ENTRIES];
    entries = (uint32_t)(fread(directory, 12, entries, file));
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t tag = read_u16(directory + 12 * i, big_endian);
        if (tag == 0x010F /* Make */ || tag == 0xC612 /* DNGVersion */)
            return 1;
    }
    return 0;
}

/* Whether head holds the file's first bytes (LibRaw reads a file from its
 * start, so a picture after a 128-byte header is not one it reads), and
 * the file is of a raw format. */
static int looks_raw(const char* path, const unsigned char* head)
{
    const int big_endian = tiff_byte_order(head);
    if (big_endian < 0 && !has_raw_signature(head))
        return 0;
    FILE* file = fopen(path, "rb");
    if (!file)
        return 0;
    unsigned char start[16] = {0};
    const size_t got = fread(start, 1, sizeof start, file);
    int raw = got > 0 && memcmp(start, head, got) == 0;
    if (raw && big_endian >= 0)
        raw = is_camera_tiff(file, head, big_endian);
    fclose(file);
    return raw;
}

KELVANE_SPI_EXPORT int IsSupported(const char* path, const unsigned char* head)
{
    if (!looks_raw(path, head) || !spi_reader_available())
        return 0;
    struct kelvane_spi_picture_info info;
    memset(&info, 0, sizeof info);
    if (GetPictureInfo(path, 0, 0, &info) != KELVANE_SPI_OK)
        return 0;
    free(info.info_text);
    return 1;
}
