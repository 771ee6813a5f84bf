/*
 * Gathers log lines and the first two heads in static storage, which the test_probe functions read
 * back; nothing clears it between calls.
 */
#include "probe.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static char call_log[4096];
static size_t log_length;
static unsigned char heads[2][KELVANE_SPI_HEAD_BYTES];
static int head_count;

void probe_record(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(call_log + log_length, sizeof call_log - log_length - 1, format, arguments);
    va_end(arguments);
    /* The length advances only if text, newline and zero all fit, so the next call overwrites a
       cut line. */
    if (written > 0 && log_length + (size_t)written < sizeof call_log - 2) {
        log_length += (size_t)written;
        call_log[log_length++] = '\n';
        call_log[log_length] = '\0';
    }
}

void probe_keep_head(const unsigned char* head)
{
    if (head_count < 2)
        memcpy(heads[head_count], head, KELVANE_SPI_HEAD_BYTES);
    /* Counts on past 2, though only two heads are kept. */
    ++head_count;
}

const char* test_probe_log(void) { return call_log; }
int test_probe_head_count(void) { return head_count; }
const unsigned char* test_probe_head(int n) { return n >= 0 && n < 2 ? heads[n] : NULL; }
