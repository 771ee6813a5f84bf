/* GetPictureInfo, GetPicture, GetPictureEx and GetPictureCost of a .spi
 * whose reading part is loaded when first needed (see spi_reader.h). GetPicture is the reading
 * part's GetPictureEx without room for the colour: the bitmap alone, in 8
 * bits. */
#define _GNU_SOURCE

#include "spi_bitmap.h"
#include "spi_reader.h"

#if !SPI_READER_LINKED

#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

static pthread_once_t load_once = PTHREAD_ONCE_INIT;
static void* reader;
static kelvane_spi_get_picture_info picture_info;
static kelvane_spi_get_picture_ex picture_ex;
static kelvane_spi_get_picture_cost picture_cost;

/* The reading part from the folder this .spi was loaded from. */
static void load_reader(void)
{
    Dl_info self;
    /* Any address inside this .spi names it. */
    if (!dladdr(&load_once, &self) || !self.dli_fname)
        return;
    /* Only from a folder: a bare name would be searched for on the library path. */
    const char* slash = strrchr(self.dli_fname, '/');
    if (!slash)
        return;
    const size_t folder_length = (size_t)(slash - self.dli_fname) + 1;
    char* path = malloc(folder_length + sizeof SPI_READER_FILE);
    if (!path)
        return;
    memcpy(path, self.dli_fname, folder_length);
    memcpy(path + folder_length, SPI_READER_FILE, sizeof SPI_READER_FILE);
    reader = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    free(path);
    if (!reader)
        return;
    void* info_symbol = dlsym(reader, "spi_reader_picture_info");
    void* picture_ex_symbol = dlsym(reader, "spi_reader_picture_ex");
    void* picture_cost_symbol = dlsym(reader, "spi_reader_picture_cost");
    if (info_symbol && picture_ex_symbol && picture_cost_symbol) {
        /* Object to function pointer through memcpy, as dlsym's results are. */
        memcpy(&picture_info, &info_symbol, sizeof picture_info);
        memcpy(&picture_ex, &picture_ex_symbol, sizeof picture_ex);
        memcpy(&picture_cost, &picture_cost_symbol, sizeof picture_cost);
    }
}

__attribute__((destructor)) static void unload_reader(void)
{
    if (reader)
        dlclose(reader);
}

int spi_reader_available(void)
{
    pthread_once(&load_once, load_reader);
    return picture_info != NULL;
}

KELVANE_SPI_EXPORT int GetPictureInfo(const char* path, long offset, unsigned int flag,
                                      struct kelvane_spi_picture_info* info)
{
    pthread_once(&load_once, load_reader);
    return picture_info ? picture_info(path, offset, flag, info) : KELVANE_SPI_NOT_IMPLEMENTED;
}

KELVANE_SPI_EXPORT int GetPictureEx(const char* path, long offset, struct kelvane_spi_picture* picture,
                                    kelvane_spi_progress progress, long data)
{
    pthread_once(&load_once, load_reader);
    return picture_ex ? picture_ex(path, offset, picture, progress, data) : KELVANE_SPI_NOT_IMPLEMENTED;
}

KELVANE_SPI_EXPORT int GetPictureCost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    pthread_once(&load_once, load_reader);
    return picture_cost ? picture_cost(path, offset, cost) : KELVANE_SPI_NOT_IMPLEMENTED;
}

#else

int spi_reader_available(void) { return 1; }

KELVANE_SPI_EXPORT int GetPictureInfo(const char* path, long offset, unsigned int flag,
                                      struct kelvane_spi_picture_info* info)
{
    return spi_reader_picture_info(path, offset, flag, info);
}

KELVANE_SPI_EXPORT int GetPictureEx(const char* path, long offset, struct kelvane_spi_picture* picture,
                                    kelvane_spi_progress progress, long data)
{
    return spi_reader_picture_ex(path, offset, picture, progress, data);
}

KELVANE_SPI_EXPORT int GetPictureCost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    return spi_reader_picture_cost(path, offset, cost);
}

#endif

static int read_without_progress(const char* path, long offset, struct kelvane_spi_picture* picture)
{
    return GetPictureEx(path, offset, picture, NULL, 0);
}

KELVANE_SPI_EXPORT int GetPicture(const char* path, long offset, unsigned int flag, kelvane_spi_handle* bitmap_info,
                                  kelvane_spi_handle* bitmap, kelvane_spi_progress progress, long data)
{
    (void)flag;
    (void)progress;
    (void)data;
    return spi_picture_bitmap_only(read_without_progress, path, offset, bitmap_info, bitmap);
}
