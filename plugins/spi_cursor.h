/*
 * spi_cursor.h - reading a file's bytes in memory from front to back, every
 * read checked against the bytes left. A read past the end yields zeros and
 * marks the cursor failed, so that a reader checks once after a group of
 * reads instead of after each. Built into the plug-ins that need it; it uses
 * nothing but the C library.
 */
#ifndef KELVANE_PLUGINS_SPI_CURSOR_H
#define KELVANE_PLUGINS_SPI_CURSOR_H

#include <stddef.h>
#include <stdint.h>

struct spi_cursor {
    const unsigned char* at;
    size_t left;
    int failed; /* a read wanted more than was left */
};

struct spi_cursor spi_cursor_of(const unsigned char* bytes, size_t size);

uint8_t spi_u8(struct spi_cursor* cursor);
uint16_t spi_u16le(struct spi_cursor* cursor);
uint16_t spi_u16be(struct spi_cursor* cursor);
uint32_t spi_u32be(struct spi_cursor* cursor);
uint64_t spi_u64be(struct spi_cursor* cursor);
/* The next count bytes, stepped over; NULL (and failed) when fewer are
 * left, the cursor then at the end. */
const unsigned char* spi_take(struct spi_cursor* cursor, uint64_t count);

#endif
