#include "heif_extents.h"

#include <stdint.h>
#include <stdlib.h>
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

/* The sizes of iloc's fields, and where its items begin. */
struct locations {
    struct reader items;
    unsigned version, offset_size, length_size, base_offset_size, index_size;
    uint64_t count;
};

static int read_locations(struct reader iloc, struct locations* l)
{
    l->version = (unsigned)read_be(&iloc, 1);
    read_be(&iloc, 3); /* flags */
    const unsigned sizes = (unsigned)read_be(&iloc, 1);
    const unsigned more_sizes = (unsigned)read_be(&iloc, 1);
    l->offset_size = sizes >> 4;
    l->length_size = sizes & 15;
    l->base_offset_size = more_sizes >> 4;
    l->index_size = l->version >= 1 ? (more_sizes & 15) : 0;
    if (l->version > 2 || l->offset_size > 8 || l->length_size > 8 || l->base_offset_size > 8 || l->index_size > 8)
        return 0;
    l->count = read_be(&iloc, l->version < 2 ? 2 : 4);
    l->items = iloc;
    return !iloc.broken;
}

/* One extent of an item: where its bytes lie (0 in the file, 1 in idat,
 * 2 elsewhere) and the range it claims. */
struct extent {
    uint64_t item;
    unsigned method;
    uint64_t start; /* the item's base offset */
    uint64_t offset;
    uint64_t length;
};

/* Calls visit for every extent of every item, until it returns 0; 0 when
 * the table is broken or a visit refused. */
static int each_extent(const struct locations* l, int (*visit)(const struct extent*, void*), void* data)
{
    struct reader iloc = l->items;
    for (uint64_t item = 0; item < l->count && !iloc.broken; ++item) {
        struct extent e;
        e.item = read_be(&iloc, l->version < 2 ? 2 : 4);
        e.method = l->version >= 1 ? (unsigned)(read_be(&iloc, 2) & 15) : 0;
        read_be(&iloc, 2); /* data reference index */
        e.start = read_be(&iloc, l->base_offset_size);
        const uint64_t extents = read_be(&iloc, 2);
        for (uint64_t n = 0; n < extents && !iloc.broken; ++n) {
            read_be(&iloc, l->index_size);
            e.offset = read_be(&iloc, l->offset_size);
            e.length = read_be(&iloc, l->length_size);
            if (!iloc.broken && !visit(&e, data))
                return 0;
        }
    }
    return !iloc.broken;
}

struct sources {
    uint64_t file_size;
    uint64_t idat_size;
};

static int extent_fits(const struct extent* e, void* data)
{
    const struct sources* s = data;
    const uint64_t limit = e->method == 0 ? s->file_size : e->method == 1 ? s->idat_size : UINT64_MAX;
    return e->start <= limit && e->offset <= limit - e->start && e->length <= limit - e->start - e->offset;
}

/* The boxes of the meta box that these checks read. */
struct meta {
    struct reader iinf;
    struct reader iloc;
    struct reader idat;
};

static int find_meta(const unsigned char* bytes, size_t size, struct meta* meta)
{
    struct reader file = {bytes, size, 0};
    struct reader box;
    char type[4];
    memset(meta, 0, sizeof *meta);
    meta->iinf.broken = meta->iloc.broken = 1;
    while (next_box(&file, type, &box)) {
        if (memcmp(type, "meta", 4) != 0)
            continue;
        read_be(&box, 4); /* version and flags */
        struct reader child;
        while (next_box(&box, type, &child)) {
            if (memcmp(type, "iloc", 4) == 0)
                meta->iloc = child;
            else if (memcmp(type, "iinf", 4) == 0)
                meta->iinf = child;
            else if (memcmp(type, "idat", 4) == 0)
                meta->idat = child;
        }
        return 1;
    }
    return 0;
}

int heif_extents_inside(const unsigned char* bytes, size_t size)
{
    struct meta meta;
    if (!find_meta(bytes, size, &meta) || meta.iloc.broken)
        return 1;
    struct locations locations;
    struct sources sources = {size, meta.idat.left};
    return read_locations(meta.iloc, &locations) && each_extent(&locations, extent_fits, &sources);
}

/* A derived image's description: its first bytes, gathered from its
 * extents in order. */
struct description {
    uint64_t item;
    int overlay;
    unsigned char bytes[18]; /* an overlay's, its sizes of 32 bits: the longest */
    size_t got;
};

/* The derived images of the file, by item, and where their bytes lie. */
struct derived {
    struct description* items;
    size_t count;
    const unsigned char* file;
    const unsigned char* idat;
    struct sources sources;
};

static int by_item(const void* a, const void* b)
{
    const uint64_t x = ((const struct description*)a)->item, y = ((const struct description*)b)->item;
    return x < y ? -1 : x > y;
}

static int gather(const struct extent* e, void* data)
{
    struct derived* derived = data;
    const struct description key = {e->item, 0, {0}, 0};
    struct description* d = bsearch(&key, derived->items, derived->count, sizeof key, by_item);
    const unsigned char* source = e->method == 0 ? derived->file : e->method == 1 ? derived->idat : NULL;
    if (!d || !source || !extent_fits(e, &derived->sources))
        return 1;
    const unsigned char* from = source + e->start + e->offset;
    uint64_t length = e->length;
    if (length == 0) /* the rest of its source */
        length = (e->method == 0 ? derived->sources.file_size : derived->sources.idat_size) - e->start - e->offset;
    while (length > 0 && d->got < sizeof d->bytes) {
        d->bytes[d->got++] = *from++;
        --length;
    }
    return 1;
}

/* The pixels of the output a grid or an overlay declares, from its
 * description: version, flags (bit 0: 32-bit sizes), then for a grid its
 * rows and columns, for an overlay four 16-bit fill values, then the
 * output's width and height. 0 when the description is cut short. */
static uint64_t declared_output(const struct description* d)
{
    struct reader r = {d->bytes, d->got, 0};
    read_be(&r, 1);
    const unsigned field = (read_be(&r, 1) & 1) ? 4 : 2;
    read_be(&r, d->overlay ? 8 : 2);
    const uint64_t width = read_be(&r, field);
    const uint64_t height = read_be(&r, field);
    return r.broken ? 0 : width * height;
}

/* The next item entry of iinf whose type is a grid or an overlay. */
static int next_derived(struct reader* iinf, struct description* d)
{
    struct reader entry;
    char type[4];
    while (next_box(iinf, type, &entry)) {
        const unsigned version = (unsigned)read_be(&entry, 1);
        read_be(&entry, 3); /* flags */
        if (memcmp(type, "infe", 4) != 0 || version < 2)
            continue; /* no item type */
        memset(d, 0, sizeof *d);
        d->item = read_be(&entry, version == 2 ? 2 : 4);
        read_be(&entry, 2); /* protection index */
        const int grid = entry.left >= 4 && memcmp(entry.at, "grid", 4) == 0;
        d->overlay = entry.left >= 4 && memcmp(entry.at, "iovl", 4) == 0;
        if (!entry.broken && (grid || d->overlay))
            return 1;
    }
    return 0;
}

uint64_t heif_largest_derived_pixels(const unsigned char* bytes, size_t size)
{
    struct meta meta;
    struct locations locations;
    if (!find_meta(bytes, size, &meta) || meta.iinf.broken || meta.iloc.broken ||
        !read_locations(meta.iloc, &locations))
        return 0;
    const unsigned version = (unsigned)read_be(&meta.iinf, 1);
    read_be(&meta.iinf, 3); /* flags */
    read_be(&meta.iinf, version == 0 ? 2 : 4); /* entries: the boxes say */
    struct description d;
    size_t count = 0;
    for (struct reader iinf = meta.iinf; next_derived(&iinf, &d);)
        ++count;
    if (count == 0)
        return 0;
    struct derived derived = {calloc(count, sizeof *derived.items), count, bytes, meta.idat.at, {size, meta.idat.left}};
    if (!derived.items)
        return UINT64_MAX; /* refused as too large, as libheif would be */
    struct reader iinf = meta.iinf;
    for (size_t i = 0; i < count && next_derived(&iinf, &derived.items[i]); ++i)
        ;
    /* One walk of the locations, each item found by its number. */
    qsort(derived.items, count, sizeof *derived.items, by_item);
    each_extent(&locations, gather, &derived);
    uint64_t largest = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t pixels = declared_output(&derived.items[i]);
        largest = pixels > largest ? pixels : largest;
    }
    free(derived.items);
    return largest;
}
