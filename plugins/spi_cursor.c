/*
 * Steps through a buffer it neither copies nor frees; the number reads all go through spi_take,
 * the only code here that moves a cursor.
 */
#include "spi_cursor.h"

struct spi_cursor spi_cursor_of(const unsigned char* bytes, size_t size)
{
    struct spi_cursor cursor = {bytes, size, 0};
    return cursor;
}

const unsigned char* spi_take(struct spi_cursor* cursor, uint64_t count)
{
    /* Compared in 64 bits, so the cast to size_t below cannot cut count down. */
    if (count > cursor->left) {
        cursor->at += cursor->left;
        /* With nothing left, later reads of one or more bytes fail too. */
        cursor->left = 0;
        cursor->failed = 1;
        return NULL;
    }
    const unsigned char* taken = cursor->at;
    cursor->at += count;
    cursor->left -= (size_t)count;
    return taken;
}

/* The next count (at most 8) bytes as a number, first byte highest, or 0. */
static uint64_t big_endian(struct spi_cursor* cursor, int count)
{
    const unsigned char* bytes = spi_take(cursor, (uint64_t)count);
    uint64_t value = 0;
    for (int i = 0; bytes && i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

uint8_t spi_u8(struct spi_cursor* cursor) { return (uint8_t)big_endian(cursor, 1); }

uint16_t spi_u16be(struct spi_cursor* cursor) { return (uint16_t)big_endian(cursor, 2); }

uint32_t spi_u32be(struct spi_cursor* cursor) { return (uint32_t)big_endian(cursor, 4); }

uint64_t spi_u64be(struct spi_cursor* cursor) { return big_endian(cursor, 8); }

uint16_t spi_u16le(struct spi_cursor* cursor)
{
    const uint16_t swapped = spi_u16be(cursor);
    /* Bytes 12 00 (hex) arrive as 0x1200 and leave as 0x0012; the cast drops what the left shift
       moves above 16 bits. */
    return (uint16_t)(swapped >> 8 | swapped << 8);
}
