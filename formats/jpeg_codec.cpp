/*
 * Connects libjpeg's callbacks to platform::File, to a growing memory block and to the run's stop
 * request. The setup functions fill the callback tables and hang them on a codec object; the
 * library then calls back when it needs bytes, has filled a buffer or makes progress. Failures
 * leave through error_exit, which jumps to the operation's setjmp, so that point must be set
 * before the library can fail. The error manager goes in before the codec is created, the source,
 * destination and progress monitor after it, because creation clears those fields.
 */
#include "formats/jpeg_codec.h"

#include "records/file_stop.h"

#include <new>

#include <jerror.h>

namespace kelvane {

namespace {

// Large blocks keep the number of system calls small on photographs.
constexpr std::size_t file_buffer_bytes = 64 * 1024;

// The jump passes 1, so the operation's setjmp returns nonzero and takes its error branch.
[[noreturn]] void jump_back(j_common_ptr codec) { std::longjmp(*reinterpret_cast<t_jpeg_error*>(codec->err)->jump, 1); }

void count_warning(j_common_ptr codec, int message_level)
{
    // Negative levels are warnings about damaged data; zero and above are trace messages, which
    // are dropped.
    if (message_level < 0)
        ++codec->err->num_warnings;
}

void print_nothing(j_common_ptr) {}

// Lives in the library's raw memory, where no constructor runs, so jpeg_file_source must set the
// fields itself.
struct t_file_source {
    jpeg_source_mgr manager;  // first: the library holds a pointer to it
    platform::File* file;
    JOCTET* buffer;
    bool start_of_file;
    bool ended_early;
};

t_file_source* file_source(j_decompress_ptr decompressor)
{
    return reinterpret_cast<t_file_source*>(decompressor->src);
}

void init_source(j_decompress_ptr decompressor) { file_source(decompressor)->start_of_file = true; }

// Returns TRUE even at the end of the data, so the library never suspends to wait for more input.
boolean fill_input_buffer(j_decompress_ptr decompressor)
{
    t_file_source* source = file_source(decompressor);
    std::size_t got = source->file->read(source->buffer, file_buffer_bytes);
    if (got == 0) {
        if (source->start_of_file)
            ERREXIT(decompressor, JERR_INPUT_EMPTY);
        // A file cut short still decodes: the library sees the end of image.
        WARNMS(decompressor, JWRN_JPEG_EOF);
        // Later calls at the end come here again and supply the same two-byte marker, so decoding
        // and skipping both finish.
        source->ended_early = true;
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = got;
    source->start_of_file = false;
    return TRUE;
}

// With 30 bytes buffered, a skip of 100 uses up those 30, refills, and moves 70 into the new
// block. Past the end of the file each refill yields two bytes, so the loop still ends.
void skip_input_data(j_decompress_ptr decompressor, long bytes)
{
    if (bytes <= 0)
        return;
    jpeg_source_mgr& manager = file_source(decompressor)->manager;
    auto remaining = static_cast<std::size_t>(bytes);
    while (remaining > manager.bytes_in_buffer) {
        remaining -= manager.bytes_in_buffer;
        fill_input_buffer(decompressor);
    }
    manager.next_input_byte += remaining;
    manager.bytes_in_buffer -= remaining;
}

void term_source(j_decompress_ptr) {}

struct t_file_destination {
    jpeg_destination_mgr manager;  // first: the library holds a pointer to it
    platform::File* file;
    JOCTET* buffer;
};

t_file_destination* file_destination(j_compress_ptr compressor)
{
    return reinterpret_cast<t_file_destination*>(compressor->dest);
}

void init_destination(j_compress_ptr compressor)
{
    t_file_destination* destination = file_destination(compressor);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = file_buffer_bytes;
}

boolean empty_output_buffer(j_compress_ptr compressor)
{
    t_file_destination* destination = file_destination(compressor);
    // The library hands over a full buffer whatever free_in_buffer says.
    if (!destination->file->write(destination->buffer, file_buffer_bytes))
        ERREXIT(compressor, JERR_FILE_WRITE);
    // The next rows overwrite the buffer from its start, so this must follow the write.
    init_destination(compressor);
    return TRUE;
}

void term_destination(j_compress_ptr compressor)
{
    t_file_destination* destination = file_destination(compressor);
    // The last block is rarely full: with 65000 bytes free of 65536, 536 are written.
    std::size_t used = file_buffer_bytes - destination->manager.free_in_buffer;
    if (used > 0 && !destination->file->write(destination->buffer, used))
        ERREXIT(compressor, JERR_FILE_WRITE);
}

void* permanent_memory(j_common_ptr codec, std::size_t bytes)
{
    // This pool lasts until the codec is destroyed, so nothing here is freed by hand and a jump
    // leaks nothing.
    return (*codec->mem->alloc_small)(codec, JPOOL_PERMANENT, bytes);
}

}  // namespace

// Ask only after a jump, when msg_code belongs to the error that caused it. The memory destination
// raises the same code when its block cannot grow.
bool jpeg_memory_error(const t_jpeg_error& error)
{
    return error.manager.msg_code == JERR_OUT_OF_MEMORY || error.manager.msg_code == JERR_NO_BACKING_STORE;
}

namespace {

// The library calls it for each row it gives and each row of blocks it
// reads from a scan.
void check_progress(j_common_ptr codec)
{
    auto* decompressor = reinterpret_cast<j_decompress_ptr>(codec);
    auto* limit = reinterpret_cast<t_scan_limit*>(codec->progress);
    // Scan 100 still passes; scan 101 ends the decoding.
    limit->exceeded = decompressor->input_scan_number > jpeg_scan_limit;
    limit->stopped = !limit->exceeded && stop_requested();
    // This direct call leaves msg_code unset, so the caller must look at the two flags before it
    // asks jpeg_memory_error.
    if (limit->exceeded || limit->stopped)
        (*codec->err->error_exit)(codec);
}

}  // namespace

// The codec keeps a pointer to the limit, which must outlive the decoding.
void jpeg_limit_scans(j_decompress_ptr decompressor, t_scan_limit& limit)
{
    limit.manager.progress_monitor = check_progress;
    limit.exceeded = false;
    limit.stopped = false;
    decompressor->progress = &limit.manager;
}

bool jpeg_scan_limit_exceeded(const t_scan_limit& limit) { return limit.exceeded; }

bool jpeg_stopped(const t_scan_limit& limit) { return limit.stopped; }

namespace {

void check_encoding_stop(j_common_ptr codec)
{
    // Reached only through a compressor's progress field, which jpeg_stop_encoding_on_request
    // points at this record.
    auto* stop = reinterpret_cast<t_encode_stop*>(codec->progress);
    stop->stopped = stop_requested();
    if (stop->stopped)
        (*codec->err->error_exit)(codec);
}

}  // namespace

void jpeg_stop_encoding_on_request(j_compress_ptr compressor, t_encode_stop& stop)
{
    stop.manager.progress_monitor = check_encoding_stop;
    stop.stopped = false;
    compressor->progress = &stop.manager;
}

jpeg_error_mgr* jpeg_error_setup(t_jpeg_error& error, std::jmp_buf& jump)
{
    // Fills the whole table with defaults, so it must come before the three replacements.
    jpeg_std_error(&error.manager);
    error.manager.error_exit = jump_back;
    error.manager.emit_message = count_warning;
    error.manager.output_message = print_nothing;
    error.jump = &jump;
    return &error.manager;
}

bool jpeg_source_ended_early(j_decompress_ptr decompressor) { return file_source(decompressor)->ended_early; }

void jpeg_file_source(j_decompress_ptr decompressor, platform::File& file)
{
    auto* codec = reinterpret_cast<j_common_ptr>(decompressor);
    auto* source = static_cast<t_file_source*>(permanent_memory(codec, sizeof(t_file_source)));
    source->buffer = static_cast<JOCTET*>(permanent_memory(codec, file_buffer_bytes));
    source->file = &file;
    source->start_of_file = true;
    source->ended_early = false;
    source->manager.init_source = init_source;
    source->manager.fill_input_buffer = fill_input_buffer;
    source->manager.skip_input_data = skip_input_data;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = term_source;
    source->manager.next_input_byte = nullptr;
    // An empty buffer makes the library call fill_input_buffer for its first byte.
    source->manager.bytes_in_buffer = 0;
    decompressor->src = &source->manager;
}

namespace {

// False when there is no memory for it.
bool resize_coded(t_jpeg_memory_destination& coded, std::size_t bytes)
{
    // The exception is caught here because it must not pass through the library's C frames; the
    // callers raise a library error instead.
    try {
        coded.bytes.resize(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void start_coded(j_compress_ptr compressor)
{
    auto& coded = *reinterpret_cast<t_jpeg_memory_destination*>(compressor->dest);
    if (!resize_coded(coded, std::size_t{1} << 16))
        ERREXIT1(compressor, JERR_OUT_OF_MEMORY, 0);
    coded.manager.next_output_byte = coded.bytes.data();
    coded.manager.free_in_buffer = coded.bytes.size();
}

// The library calls this with the block full, so its whole size is in use: 65536 bytes become
// 131072, and writing goes on at offset 65536. The resize may move the block, so the pointer is
// taken afresh from data().
boolean grow_coded(j_compress_ptr compressor)
{
    auto& coded = *reinterpret_cast<t_jpeg_memory_destination*>(compressor->dest);
    const std::size_t used = coded.bytes.size();
    if (!resize_coded(coded, 2 * used))
        ERREXIT1(compressor, JERR_OUT_OF_MEMORY, 0);
    coded.manager.next_output_byte = coded.bytes.data() + used;
    coded.manager.free_in_buffer = coded.bytes.size() - used;
    return TRUE;
}

void end_coded(j_compress_ptr compressor)
{
    auto& coded = *reinterpret_cast<t_jpeg_memory_destination*>(compressor->dest);
    // Cuts off the unused tail: 131072 bytes with 60000 free leave a file of 71072.
    coded.bytes.resize(coded.bytes.size() - coded.manager.free_in_buffer);
}

}  // namespace

// Unlike the file destination, this record belongs to the caller and must stay in place until the
// compression ends.
void jpeg_memory_destination(j_compress_ptr compressor, t_jpeg_memory_destination& destination)
{
    destination.manager.init_destination = start_coded;
    destination.manager.empty_output_buffer = grow_coded;
    destination.manager.term_destination = end_coded;
    compressor->dest = &destination.manager;
}

void jpeg_file_destination(j_compress_ptr compressor, platform::File& file)
{
    auto* codec = reinterpret_cast<j_common_ptr>(compressor);
    // In the codec's own memory, so the caller keeps only the file alive.
    auto* destination = static_cast<t_file_destination*>(permanent_memory(codec, sizeof(t_file_destination)));
    destination->buffer = static_cast<JOCTET*>(permanent_memory(codec, file_buffer_bytes));
    destination->file = &file;
    destination->manager.init_destination = init_destination;
    destination->manager.empty_output_buffer = empty_output_buffer;
    destination->manager.term_destination = term_destination;
    compressor->dest = &destination->manager;
}

}  // namespace kelvane
