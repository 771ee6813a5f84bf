/* The floor of a JPEG XL conversion's memory: libjxl decoding each file to
 * interleaved 8-bit RGB straight into a buffer of the caller's, the file
 * given to it a piece of 64 KB at a time, as jxl.spi does, and nothing
 * else (no bitmap turned over, no encoding).
 *
 *     jxl_decode_floor FILE...
 */
#include <jxl/decode.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int decode(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return 0;
    size_t capacity = (size_t)64 << 10;
    unsigned char* input = malloc(capacity);
    unsigned char* pixels = NULL;
    size_t held = 0;
    int ended = 0;
    int decoded = 0;
    JxlDecoder* decoder = JxlDecoderCreate(NULL);
    const int started = input && decoder && JxlDecoderSubscribeEvents(decoder, JXL_DEC_FULL_IMAGE) == JXL_DEC_SUCCESS &&
                        JxlDecoderSetInput(decoder, input, 0) == JXL_DEC_SUCCESS;
    while (started) {
        JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
        if (status == JXL_DEC_NEED_MORE_INPUT && !ended) {
            const size_t kept = JxlDecoderReleaseInput(decoder);
            memmove(input, input + (held - kept), kept);
            if (kept == capacity) {
                unsigned char* larger = realloc(input, 2 * capacity);
                if (!larger)
                    break;
                input = larger;
                capacity *= 2;
            }
            held = kept + fread(input + kept, 1, capacity - kept, file);
            ended = feof(file) || ferror(file);
            JxlDecoderSetInput(decoder, input, held);
            if (ended)
                JxlDecoderCloseInput(decoder);
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
            size_t size = 0;
            if (JxlDecoderImageOutBufferSize(decoder, &format, &size) != JXL_DEC_SUCCESS || !(pixels = malloc(size)) ||
                JxlDecoderSetImageOutBuffer(decoder, &format, pixels, size) != JXL_DEC_SUCCESS)
                break;
        } else if (status == JXL_DEC_FULL_IMAGE) {
            decoded = 1;
        } else if (status == JXL_DEC_SUCCESS) {
            break;
        } else {
            decoded = 0;
            break;
        }
    }
    if (decoder)
        JxlDecoderDestroy(decoder);
    free(pixels);
    free(input);
    fclose(file);
    return decoded;
}

int main(int argc, char** argv)
{
    int failed = 0;
    for (int i = 1; i < argc; ++i)
        if (!decode(argv[i])) {
            fprintf(stderr, "%s: not decoded\n", argv[i]);
            failed = 1;
        }
    return failed;
}
