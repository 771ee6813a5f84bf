/* What a test plug-in was asked, kept inside the plug-in so that a test which
 * holds the same library open can read it after the host let it go. */
#ifndef TEST_PLUGIN_PROBE_H
#define TEST_PLUGIN_PROBE_H

#include "formats/kelvane_spi.h"

/* Appends one line to the call log. */
void probe_record(const char* format, ...);
/* Keeps a copy of the head bytes an IsSupported call was given. */
void probe_keep_head(const unsigned char* head);

/* Read by the tests. */
KELVANE_SPI_EXPORT const char* test_probe_log(void);
KELVANE_SPI_EXPORT int test_probe_head_count(void);
/* The head bytes of IsSupported call n (0 or 1), KELVANE_SPI_HEAD_BYTES long. */
KELVANE_SPI_EXPORT const unsigned char* test_probe_head(int n);

#endif
