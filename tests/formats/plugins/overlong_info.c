/* Fills the whole info buffer without a terminating zero and claims more
 * characters than the buffer holds: "00IN" and then "x" for info 0, "*.x"
 * and then "x" for info 2 and 3; nothing else. */
#include "formats/kelvane_spi.h"

#include <string.h>

int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    if (buffer_length < 4 || (info_number != 0 && info_number != 2 && info_number != 3))
        return 0;
    memset(buffer, 'x', (size_t)buffer_length);
    memcpy(buffer, info_number == 0 ? "00IN" : "*.x", info_number == 0 ? 4 : 3);
    return 10 * buffer_length;
}
