/* The floor of a HEIF or AVIF conversion: libheif decoding the file's
 * primary image to interleaved 8-bit RGB, as heif.spi asks it to, and
 * nothing else (no bitmap, no encoding).
 *
 *     heif_decode_floor FILE...
 */
#include <libheif/heif.h>

#include <stdio.h>

int main(int argc, char** argv)
{
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        struct heif_context* context = heif_context_alloc();
        struct heif_image_handle* handle = NULL;
        struct heif_image* image = NULL;
        if (heif_context_read_from_file(context, argv[i], NULL).code != heif_error_Ok ||
            heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok ||
            heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, NULL).code !=
                heif_error_Ok) {
            fprintf(stderr, "%s: not decoded\n", argv[i]);
            failed = 1;
        }
        if (image)
            heif_image_release(image);
        if (handle)
            heif_image_handle_release(handle);
        heif_context_free(context);
    }
    return failed;
}
