// Writes a crafted file to standard output, for bench/memory_batch.sh: a
// progressive JPEG of 144 bytes declaring 30000 x 30000 pixels.
#include "tests/plugins/bomb_files.h"

#include <cstdio>

int main()
{
    const kelvane::t_bomb bytes = kelvane::progressive_jpeg_bomb(30000, 30000);
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
