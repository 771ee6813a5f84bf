#include "heif_extents.h"

#include <stdint.h>
#include <string.h>

/* A reader over one box's payload; a read past its end marks it broken. */
struct reader {
    const unsigned char* at;
    size_t left;
    int broken;
};

static uint64_t read_be(struct reader* r, unsigned bytes)
{
    uint64_t value = 0;
    if (bytes > r->left) {
        r->broken = 1;
        r->left = 0;
        return 0;
    }
    for (unsigned i = 0; i < bytes; ++i)
        value = value << 8 | r->at[i];
    r->at += bytes;
    r->left -= bytes;
    return value;
}

/* The next box of a run of boxes: its type and payload. 0 at the end or
 * on a box that overruns its parent. */
static int next_box(struct reader* boxes, char type[4], struct reader* payload)
{
    if (boxes->left < 8)
        return 0;
    const unsigned char* start = boxes->at;
    uint64_t box_size = read_be(boxes, 4);
    memcpy(type, boxes->at, 4);
    read_be(boxes, 4);
    size_t header = 8;
    if (box_size == 1) {
        box_size = read_be(boxes, 8);
        header = 16;
    } else if (box_size == 0) {
        box_size = boxes->left + 8;
    }
    if (boxes->broken || box_size < header || box_size - header > boxes->left)
        return 0;
    payload->at = start + header;
    payload->left = (size_t)(box_size - header);
    payload->broken = 0;
    boxes->at = start + box_size;
    boxes->left -= (size_t)(box_size - header);
    return 1;
}

static int extents_fit(struct reader iloc, uint64_t file_size, uint64_t idat_size)
{
    const unsigned version = (unsigned)read_be(&iloc, 1);
    read_be(&iloc, 3); /* flags */
    const unsigned sizes = (unsigned)read_be(&iloc, 1);
    const unsigned more_sizes = (unsigned)read_be(&iloc, 1);
    const unsigned offset_size = sizes >> 4, length_size = sizes & 15, base_offset_size = more_sizes >> 4;
    const unsigned index_size = version >= 1 ? (more_sizes & 15) : 0;
    if (version > 2 || offset_size > 8 || length_size > 8 || base_offset_size > 8 || index_size > 8)
        return 0;
    const uint64_t items = read_be(&iloc, version < 2 ? 2 : 4);
    for (uint64_t item = 0; item < items && !iloc.broken; ++item) {
        read_be(&iloc, version < 2 ? 2 : 4); /* item id */
        const unsigned method = version >= 1 ? (unsigned)(read_be(&iloc, 2) & 15) : 0;
        read_be(&iloc, 2); /* data reference index */
        const uint64_t base = read_be(&iloc, base_offset_size);
        const uint64_t extents = read_be(&iloc, 2);
        for (uint64_t e = 0; e < extents && !iloc.broken; ++e) {
            read_be(&iloc, index_size);
            const uint64_t offset = read_be(&iloc, offset_size);
            const uint64_t length = read_be(&iloc, length_size);
            const uint64_t limit = method == 0 ? file_size : method == 1 ? idat_size : UINT64_MAX;
            if (base > limit || offset > limit - base || length > limit - base - offset)
                return 0;
        }
    }
    return !iloc.broken;
}

int heif_extents_inside(const unsigned char* bytes, size_t size)
{
    struct reader file = {bytes, size, 0};
    struct reader box;
    char type[4];
    while (next_box(&file, type, &box)) {
        if (memcmp(type, "meta", 4) != 0)
            continue;
        read_be(&box, 4); /* version and flags */
        struct reader iloc = {NULL, 0, 1};
        uint64_t idat_size = 0;
        struct reader child;
        while (next_box(&box, type, &child)) {
            if (memcmp(type, "iloc", 4) == 0)
                iloc = child;
            else if (memcmp(type, "idat", 4) == 0)
                idat_size = child.left;
        }
        return iloc.broken || extents_fit(iloc, size, idat_size);
    }
    return 1;
}
