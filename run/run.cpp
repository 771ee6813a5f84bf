/*
 * Checks a run's folders, starts the batch and converts each file from input path to placed
 * output. A conversion either passes a JPEG through row by row, loads the whole picture and then
 * processes and saves it, or hands the input file itself to the save; each way writes to an output
 * without a name and gives it one last. The conversion is passed as const, yet the image it refers
 * to is filled, changed and released through it. A stop is looked for between the steps, and
 * failures travel back as t_failure values, with a warning possible on a success.
 */
#include "run/run.h"

#include "formats/bmp.h"
#include "run/batch_driver.h"
#include "run/image_steps.h"
#include "run/naming.h"
#include "run/pattern_name.h"
#include "run/place_failure.h"
#include "run/shard.h"
#include "platform/paths.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "formats/png_chunk.h"
#include "formats/spi.h"
#include "imaging/colour_profile.h"
#include "imaging/orient.h"
#include "platform/file_system.h"
#include "records/file_stop.h"

#include <algorithm>
#include <optional>

namespace kelvane {

namespace {

// Whether the input filter takes a file of this kind: its own format, or
// anything with "all".
bool filter_admits(t_input_format filter, t_file_kind kind)
{
    switch (filter) {
    case t_input_format::all: return true;
    case t_input_format::bmp: return kind == t_file_kind::bmp;
    case t_input_format::png: return kind == t_file_kind::png;
    case t_input_format::jpeg: return kind == t_file_kind::jpeg;
    case t_input_format::plugin: return kind == t_file_kind::other;
    }
    // A filter number outside the enumerators takes no file.
    return false;
}

t_load_options load_options(const t_settings& settings)
{
    t_load_options options;
    options.use_profiles = settings.to_srgb != 0;
    options.pixels_per_byte = settings.pixels_per_byte;
    // Either a background or keep_alpha is set, not both: compositing onto a colour leaves no
    // transparency to keep.
    if (settings.alpha_background)
        options.background = settings.alpha_colour;
    else
        options.keep_alpha = keeps_alpha(settings);
    return options;
}

// The picture as the file means it: colours in sRGB, turned upright. A
// profile that cannot be used leaves the colours as they are.
// The image is released when there is no memory for turning it.
t_failure correct_image(const t_settings& settings, t_image& image)
{
    const std::vector<std::uint8_t>& icc = image.extras.icc;
    if (converts_to_srgb(settings.to_srgb != 0, icc))
        convert_to_srgb(image, icc);
    // The picture is turned first, then its alpha plane by the same orientation. If the second
    // turn fails, the two no longer fit each other, which is why the whole image is released.
    if (settings.exif_turn && (!orient_image(image, image.extras.orientation) ||
                               (image.alpha && !orient_image(*image.alpha, image.extras.orientation)))) {
        release_image(image);
        return make_failure(failure_reason::too_large);
    }
    return {};
}

// What a load leaves: the picture as the file holds it, or, for a
// conversion, possibly already corrected and shrunk.
enum class t_load_for { viewing, conversion };
enum class t_loaded { as_stored, corrected_and_shrunk };

// A camera raw file may come as its preview when the user allows it: one
// at least as large as the shrink makes the picture, for a conversion that
// shrinks first; otherwise one as large as the whole picture. By the long
// edge or into a box the preview must reach the size on both sides (more
// than needed for the shorter one, never less); by a percentage the size
// depends on the whole picture, so only the whole picture's size will do.
t_preview_choice preview_choice(const t_conversion& conversion, t_load_for purpose)
{
    t_preview_choice choice;
    choice.will_do = conversion.settings.raw_preview != 0;
    // Without least sizes only a preview as large as the whole picture will do, so viewing and
    // conversions that rotate first leave here.
    if (purpose != t_load_for::conversion || !shrinks_first(conversion.plan))
        return choice;
    const t_settings& settings = conversion.settings;
    // A box without a height is square: shrink_size 800 and box_height 0 ask for a preview of at
    // least 800 × 800.
    const std::int32_t box_height = settings.box_height > 0 ? settings.box_height : settings.shrink_size;
    switch (settings.size_rule) {
    case t_size_rule::width: choice.least_width = settings.shrink_size; break;
    case t_size_rule::height: choice.least_height = settings.shrink_size; break;
    case t_size_rule::long_edge:
    case t_size_rule::short_edge:
        // A 6000 × 4000 picture shrunk to a long edge of 1000 becomes about 1000 × 667, yet a 1200
        // × 800 preview is refused for its height; 1500 × 1000 will do. For the short edge, asking
        // for the size on both sides is exact.
        choice.least_width = settings.shrink_size;
        choice.least_height = settings.shrink_size;
        break;
    case t_size_rule::fit_box:
        choice.least_width = settings.shrink_size;
        choice.least_height = box_height;
        break;
    case t_size_rule::percent: break;
    }
    return choice;
}

// Tells the kind by content, not by extension, and passes the file to its loader. loaded changes
// only when the JPEG loader reports that it has shrunk the picture; the caller sets it to
// as_stored beforehand.
t_failure read_image_file(const t_conversion& conversion, const std::string& path, t_load_for purpose, t_loaded& loaded)
{
    // Asked before opening, so that a missing path and a folder get reasons of their own instead
    // of an open error.
    switch (path_kind(path)) {
    case platform::path_type::none: return make_failure(failure_reason::missing_file);
    case platform::path_type::folder: return make_failure(failure_reason::not_a_file);
    case platform::path_type::file: break;
    }
    auto& image = conversion.image;
    const t_input_format filter = conversion.input_filter;
    auto file = platform::File::open_read(path);
    if (!file.is_open())
        return make_failure(failure_reason::unreadable_file, {}, file.error());
    auto size = file.size();
    const t_file_kind format = detect_format(file);
    // Comes before the filter, since an empty file is detected as other and would be reported as
    // an unknown format.
    if (!size || *size == 0)
        return make_failure(failure_reason::empty_file);
    // Content that is not recognised is unknown_format even under a PNG filter; other_input_format
    // is for a recognised file that the filter leaves out.
    if (!filter_admits(filter, format))
        return make_failure(format == t_file_kind::other ? failure_reason::unknown_format
                                                         : failure_reason::other_input_format);
    t_load_options options = load_options(conversion.settings);
    options.file_bytes = *size;
    switch (format) {
    case t_file_kind::bmp: return failure_of(bmp_load(image, file, *size));
    case t_file_kind::png: return failure_of(png_load(image, file, options));
    case t_file_kind::jpeg:
        // The decoder may shrink only when no rotation has to come before the shrink. It can still
        // decline, and shrunk then stays false and the later steps do the work.
        if (purpose == t_load_for::conversion && shrinks_first(conversion.plan)) {
            bool shrunk = false;
            const t_jpeg_status status =
                jpeg_load_shrinking(image, file, options, shrink_on_load(conversion.settings), shrunk);
            if (shrunk)
                loaded = t_loaded::corrected_and_shrunk;
            return failure_of(status);
        }
        return failure_of(jpeg_load(image, file, options));
    case t_file_kind::other: break;
    }
    // spi_load gets the path rather than this handle, so the file is closed before a plug-in reads
    // it.
    file.close();
    if (!spi_available(conversion.plugins))
        return make_failure(failure_reason::unknown_format);
    options.preview = preview_choice(conversion, purpose);
    options.frame = conversion.file.frame;
    // Decoding at a reduced size needs all three: a conversion, the shrink as its first step, and
    // the on_load method. Viewing gets the full picture.
    options.scaled_decode = purpose == t_load_for::conversion && shrinks_first(conversion.plan) &&
                            conversion.settings.shrink_method == t_shrink_method::on_load;
    return failure_of(spi_load(image, conversion.plugins, path, options, shrink_options(conversion.settings)));
}

t_failure load_image(const t_conversion& conversion, const std::string& path, t_load_for purpose)
{
    // The image record owns one block at a time.
    release_image(conversion.image);
    t_loaded loaded = t_loaded::as_stored;
    t_failure failure = read_image_file(conversion, path, purpose, loaded);
    if (failure.failed())
        return failure;
    // Comes before correct_image, so a picture loaded as stored is recorded before it is turned.
    record_loaded_image(conversion.image);
    // A shrunk picture needs nothing more from the steps before the
    // shrink: the shrink step finds it at its size already.
    if (loaded == t_loaded::corrected_and_shrunk)
        return {};
    return correct_image(conversion.settings, conversion.image);
}

// Names a finished output by the plan's placement.
t_failure place_written(const t_conversion& conversion, platform::OutputFile& output, std::string& output_path)
{
    // place_output may change the name, so the path is split here and put together again
    // afterwards. This is how the caller learns of a "+" name.
    std::string name = last_component(output_path);
    const t_failure failure = place_output(output, placement_of(conversion.plan), name, conversion.plan.extension);
    output_path = directory_part(output_path) + name;
    return failure;
}

// A JPEG written again as JPEG row by row, when the file allows it (see
// jpeg_recode); nothing when it takes the whole-picture path, which also
// names every reason a file cannot be read.
std::optional<t_failure> convert_row_by_row(const t_conversion& conversion, const std::string& input_path,
                                            std::string& output_path)
{
    // Returning nothing is not a failure: convert_by_loading then reads the file from the start
    // and finds the reason itself.
    if (path_kind(input_path) != platform::path_type::file ||
        !filter_admits(conversion.settings.input_format, t_file_kind::jpeg))
        return std::nullopt;
    auto input = platform::File::open_read(input_path);
    // A file that did not open, one whose size cannot be had and an empty one all come out as 0
    // here and take the whole-picture path.
    const std::uint64_t file_bytes = input.is_open() ? input.size().value_or(0) : 0;
    if (file_bytes == 0 || detect_format(input) != t_file_kind::jpeg)
        return std::nullopt;
    t_load_options options = load_options(conversion.settings);
    options.file_bytes = file_bytes;
    platform::OutputFile output = platform::OutputFile::create(directory_part(output_path));
    // A real failure instead of a fallback, since the whole-picture path needs a temporary file in
    // the same folder.
    if (!output.is_open())
        return make_failure(failure_reason::temporary_file_failed, {}, output.error());
    t_jpeg_recode recode;
    const t_jpeg_status status =
        jpeg_recode(jpeg_recode_options(conversion.settings), jpeg_options(conversion.settings), conversion.comment,
                    input, options, output.file(), recode);
    // Must be tested before status: when the rows were not streamed, status is no verdict on the
    // file. This output is dropped without a name, and the other path creates its own.
    if (!recode.streamed)
        return std::nullopt;
    if (status != t_jpeg_status::ok)
        return failure_of(status);
    if (recode.write_failed)
        return write_failure(output.file().error());
    // As for any output: a stop asked for meanwhile keeps it from its name.
    if (stop_requested())
        return make_failure(failure_reason::stopped);
    t_failure failure = place_written(conversion, output, output_path);
    // Set after placing, because place_written returns a new t_failure that knows nothing of the
    // input.
    if (!failure.failed() && recode.end_missing)
        failure.warning = t_warning::end_missing;
    return failure;
}

}  // namespace

t_naming row_naming(const t_plan& plan) { return plan.naming.value_or(t_naming::from_input); }

namespace {

// The folder text when it names a folder; otherwise why not.
t_refusal check_folder(const std::string& folder_text, t_refusal unset, t_refusal missing, std::string& folder)
{
    // Cut to the limit before it is tested, so that the folder checked is the same text that is
    // stored. On a refusal folder ends up empty.
    folder = folder_text.substr(0, path_text_limit);
    if (folder.empty())
        return unset;
    if (path_kind(folder) == platform::path_type::folder)
        return t_refusal::none;
    folder.clear();
    return missing;
}

}  // namespace

t_refusal check_output_folder(t_session& session, const std::string& folder_text, t_run_answer& answer,
                              bool may_be_made)
{
    answer.refusal = check_folder(folder_text, t_refusal::output_folder_unset, t_refusal::output_folder_missing,
                                  answer.output_folder);
    // Only a path where nothing exists is accepted as a folder to be made; a file of that name is
    // still refused as missing. check_folder has emptied the answer's folder by then, so the text
    // is cut again.
    if (may_be_made && answer.refusal == t_refusal::output_folder_missing &&
        path_kind(folder_text.substr(0, path_text_limit)) == platform::path_type::none) {
        answer.output_folder = folder_text.substr(0, path_text_limit);
        answer.refusal = t_refusal::none;
    }
    if (answer.refusal == t_refusal::none)
        session.settings.output_folder = answer.output_folder;
    return answer.refusal;
}

// The checks run in the order input folder, output folder, files, and the first refusal ends them.
// An accepted input folder is already in the settings when the output folder is refused.
t_refusal check_run_folders(t_session& session, const t_run_request& request, t_run_answer& answer)
{
    auto& settings = session.settings;
    auto& run = session.run;
    answer.refusal = check_folder(request.input_folder, t_refusal::input_folder_unset, t_refusal::input_folder_missing,
                                  answer.input_folder);
    if (answer.refusal != t_refusal::none)
        return answer.refusal;
    settings.input_folder = answer.input_folder;
    if (check_output_folder(session, request.output_folder, answer, request.output_folder_to_be_made) !=
        t_refusal::none)
        return answer.refusal;
    run.ticked_count = static_cast<std::int32_t>(request.files.size());
    if (run.ticked_count <= 0)
        answer.refusal = t_refusal::no_files;
    return answer.refusal;
}

// The output folder must have been accepted into the settings before this, since stale temporaries
// are removed there. The size limit goes before the plan, or a size out of range would leave
// plan.shrink on.
void begin_conversion(t_session& session)
{
    platform::remove_stale_temporaries(session.settings.output_folder);
    session.run.failure_count = 0;
    apply_size_limit(session.settings);
    choose_plan(session);
    // One scan for the whole run: plug-ins added since the listing are used.
    spi_scan(session.plugins, session.settings.plugin_folder);
}

void end_conversion(t_session& session) { session.run.failure_count = 0; }

t_run_answer start_batch(t_session& session, const t_run_request& request, t_run_events& events, t_convert_file convert)
{
    auto& run = session.run;
    t_run_answer answer;
    if (check_run_folders(session, request, answer) != t_refusal::none)
        return answer;
    begin_conversion(session);
    // The counters start anew for each batch; next_item in particular, from which next_ticked_item
    // goes on.
    run.next_item = 0;
    run.done_count = 0;
    run.extra_frames = 0;
    run.other_shard_rows = 0;
    // Asked after begin_conversion, so a refusal here has to call end_conversion itself; otherwise
    // run_batch does that.
    if (pattern_refused(session, answer.pattern)) {
        answer.refusal = t_refusal::name_pattern;
        end_conversion(session);
        return answer;
    }
    if (run.shard.count > 1)
        // A shard's share can only be told once names can be made.
        run.ticked_count = count_shard_rows(session, request.files, row_naming(session.plan));
    answer.result = run_batch(session, request.files, events, convert);
    return answer;
}

ticked_item next_ticked_item(t_session& session, const std::vector<std::string>& files, std::string& item_text)
{
    auto& run = session.run;
    // item_text is left alone when no file remains, so callers must look at the result first. A
    // negative next_item also counts as none left.
    if (run.next_item < 0 || static_cast<std::size_t>(run.next_item) >= files.size())
        return ticked_item::none_left;
    item_text = files[static_cast<std::size_t>(run.next_item++)];
    return ticked_item::found;
}

t_run_result run_batch(t_session& session, const std::vector<std::string>& files, t_run_events& events,
                       t_convert_file convert)
{
    // Announces the ticked count before the first file; with shards, start_batch has already
    // reduced it to this shard's rows.
    events.run_started(session.run.ticked_count);
    t_run_result result = drive_batch(session, files, events, convert);
    end_conversion(session);
    return result;
}

// Two bytes settle BMP and JPEG; PNG needs all eight of its signature. A file shorter than two
// bytes, or one that only begins like a PNG, is other and so may go to a plug-in.
t_file_kind detect_format(platform::File& file)
{
    unsigned char bytes[8] = {};
    std::size_t got = file.read(bytes, 2);
    t_file_kind format = t_file_kind::other;
    if (got == 2 && bytes[0] == 0x42 && bytes[1] == 0x4D) {
        format = t_file_kind::bmp;
    } else if (got == 2 && bytes[0] == png_signature[0] && bytes[1] == png_signature[1]) {
        got = file.read(bytes + 2, 6);
        if (got == 6 && std::equal(png_signature + 2, png_signature + 8, bytes + 2))
            format = t_file_kind::png;
    } else if (got == 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        format = t_file_kind::jpeg;
    }
    // The loaders get this same handle and read on from its position, so it must be back at the
    // start.
    file.seek(0);
    return format;
}

std::uint32_t frame_count(const t_settings& settings, const t_plugin_scan& plugins, const t_plan& plan,
                          const std::string& input_path)
{
    if (plan.output == t_output_format::jpeg_transform || path_kind(input_path) != platform::path_type::file)
        return 1;
    {
        // The inner block closes the file before the plug-in is asked about the same path.
        auto file = platform::File::open_read(input_path);
        if (!file.is_open() || detect_format(file) != t_file_kind::other ||
            !filter_admits(settings.input_format, t_file_kind::other))
            return 1;
    }
    return spi_available(plugins) ? spi_frame_count(plugins, input_path) : 1;
}

std::string frame_suffix(std::uint32_t frame, std::uint32_t count)
{
    // frame counts from 0: frame 0 of 12 gives "-01" and frame 11 gives "-12".
    const std::string number = std::to_string(frame + 1);
    const std::size_t digits = std::to_string(count).size();
    std::string suffix(1, '-');
    // The min keeps the unsigned subtraction from wrapping when the number has more digits than
    // the count: frame 9 with a count of 9 gives "-10", without zeros.
    suffix.append(digits - std::min(digits, number.size()), '0');
    return suffix + number;
}

t_failure load_image_file(const t_conversion& conversion, const std::string& path)
{
    // With viewing as the purpose, no loader shrinks and a raw preview must match the whole
    // picture's size.
    return load_image(conversion, path, t_load_for::viewing);
}

t_failure convert_file(const t_conversion& conversion, const std::string& input_path, std::string& output_path)
{
    if (conversion.plan.output && from_input_file(*conversion.plan.output))
        return convert_by_transform(conversion, input_path, output_path);
    return convert_by_loading(conversion, input_path, output_path);
}

t_failure convert_by_loading(const t_conversion& conversion, const std::string& input_path, std::string& output_path)
{
    // A result, good or bad, ends the conversion here; only an empty one goes on to load the whole
    // picture.
    if (goes_row_by_row(conversion.plan))
        if (std::optional<t_failure> streamed = convert_row_by_row(conversion, input_path, output_path))
            return *streamed;
    t_failure failure = load_image(conversion, input_path, t_load_for::conversion);
    // A stop found here saves creating the temporary file and processing the picture.
    if (!failure.failed() && stop_requested())
        failure = make_failure(failure_reason::stopped);
    // Copied out before write_via_temp, whose steps work on the image.
    const bool end_missing = conversion.image.extras.end_missing;
    if (!failure.failed())
        failure = write_via_temp(conversion, input_path, output_path);
    // Takes the place of a warning from the save, if there was one.
    if (!failure.failed() && end_missing)
        failure.warning = t_warning::end_missing;
    // Reached after success and failure alike, so the picture's memory is not held until the next
    // file.
    release_image(conversion.image);
    return failure;
}

t_failure convert_by_transform(const t_conversion& conversion, const std::string& input_path, std::string& output_path)
{
    // Nothing is loaded on this way, so the reasons that read_image_file would give for a missing
    // file or a folder are given here.
    switch (path_kind(input_path)) {
    case platform::path_type::none: return make_failure(failure_reason::missing_file);
    case platform::path_type::folder: return make_failure(failure_reason::not_a_file);
    case platform::path_type::file: break;
    }
    return write_via_temp(conversion, input_path, output_path);
}

t_failure write_via_temp(const t_conversion& conversion, const std::string& input_path, std::string& output_path)
{
    // Created before the picture is processed, so a folder that cannot be written to fails the
    // file before that work is done.
    platform::OutputFile output = platform::OutputFile::create(directory_part(output_path));
    if (!output.is_open())
        return make_failure(failure_reason::temporary_file_failed, {}, output.error());
    t_failure failure = process_image(conversion);
    if (!failure.failed())
        failure = save_output(conversion, input_path, output.file());
    // A stop asked for while it was written: the file does not take its name.
    if (!failure.failed() && stop_requested())
        failure = make_failure(failure_reason::stopped);
    // Returning without placing leaves output_path as it came and the output without a name.
    if (failure.failed())
        return failure;
    const t_warning warning = failure.warning;  // the save's, of a file placed as any other
    failure = place_written(conversion, output, output_path);
    if (!failure.failed())
        failure.warning = warning;
    return failure;
}

t_failure place_output(platform::OutputFile& output, t_placement placement, std::string& name,
                       const std::string& extension)
{
    if (placement == t_placement::replace)
        return place_failure(output.replace(name), output.error(), name);
    // Kept for the failures below: after a vain search the caller gets back the name it asked for,
    // not the last one tried.
    const std::string chosen = name;
    platform::place_status status = output.place_new(name);
    // Only a taken name under the "+" rule leads to a search. Under only_new the same status is
    // the final answer, so the file that appeared stays.
    if (status != platform::place_status::name_taken || placement != t_placement::next_free_name)
        return place_failure(status, output.error(), name);
    // Another program took the name after it was chosen: the next "+" name,
    // up to the rule's most_plus_signs.
    if (name.size() < extension.size() ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return make_failure(failure_reason::no_free_name, chosen);
    // The name is known to end in the extension here, so the length cannot wrap below 0; a name
    // that is only the extension gives an empty base.
    std::string base = name.substr(0, name.size() - extension.size());
    const std::size_t last_other = base.find_last_not_of('+');
    // Counts the signs the name already ends in: for "cat++" the last other character is at 2 and
    // the length is 5, giving 2. A base made of "+" alone counts in full.
    std::size_t signs = last_other == std::string::npos ? base.size() : base.size() - last_other - 1;
    while (status == platform::place_status::name_taken) {
        // Tested before a sign is added, so no name tried here gets more than most_plus_signs at
        // its end by this loop.
        if (signs >= most_plus_signs) {
            name = chosen;
            return make_failure(failure_reason::no_free_name, chosen);
        }
        base += "+";
        ++signs;
        name = base + extension;
        // Trying to place is itself the test for a free name, which leaves no gap between looking
        // and taking. If "cat+.png" is taken, "cat++.png" is next; any status but name_taken ends
        // the loop.
        status = output.place_new(name);
    }
    // Either placed, or failed for another reason than a taken name; name is then the last one
    // tried.
    return place_failure(status, output.error(), name);
}

}  // namespace kelvane
