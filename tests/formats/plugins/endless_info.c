/* Answers every info number: info 0 "00IN", every even number n thirteen
 * patterns *.n<n>a ... *.n<n>m, every odd number the format name "F<n>".
 * Shows where a host stops asking and how many patterns it keeps. */
#include "formats/kelvane_spi.h"

#include <stdio.h>
#include <string.h>

int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    if (buffer_length < 1)
        return 0;
    if (info_number == 0) {
        snprintf(buffer, (size_t)buffer_length, "00IN");
    } else if (info_number % 2 == 1) {
        snprintf(buffer, (size_t)buffer_length, "F%d", info_number);
    } else {
        char text[KELVANE_SPI_INFO_BUFFER] = "";
        for (char letter = 'a'; letter <= 'm'; ++letter) {
            size_t used = strlen(text);
            snprintf(text + used, sizeof text - used, "%s*.n%d%c", letter == 'a' ? "" : ";", info_number, letter);
        }
        snprintf(buffer, (size_t)buffer_length, "%s", text);
    }
    return (int)strlen(buffer);
}
