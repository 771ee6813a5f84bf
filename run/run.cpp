#include "run/run.h"

#include "formats/bmp.h"
#include "records/codes.h"
#include "run/control_rules.h"
#include "run/folder_list.h"
#include "platform/paths.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "formats/spi.h"
#include "imaging/colour_profile.h"
#include "imaging/orient.h"
#include "platform/file_system.h"

#include <algorithm>

namespace kelvane {

namespace {

const char* const busy_title = "処理中... (ESCキーで中止)";
const char* const idle_title = "Kelvane";

void count_failure(t_session& session) { ++session.window.failure_count; }

bool filter_admits(int input_format, int format)
{
    return input_format == format || input_format == codes::input_all;
}

t_load_options load_options(const t_save_image& settings)
{
    t_load_options options;
    options.use_profiles = settings.to_srgb != 0;
    if (settings.alpha_background)
        options.background = settings.alpha_colour;
    return options;
}

// The picture as the file means it: colours in sRGB, turned upright. A
// profile that cannot be used leaves the colours as they are.
bool correct_image(const t_save_image& settings, t_load_image& image)
{
    const std::vector<std::uint8_t>& icc = image.extras.icc;
    if (settings.to_srgb && !icc.empty() && image.bit_count != 0 && !icc_is_srgb(icc))
        convert_to_srgb(image, icc);
    return !settings.exif_turn || orient_image(image, image.extras.orientation);
}

}  // namespace

std::string check_folder(t_session& session, folder_box box, const std::string& caption)
{
    std::string text = session.ui.folder_text(box).substr(0, path_text_limit);
    if (text.empty()) {
        session.ui.message_box(caption + "フォルダが設定されていません。", "Error", message_icon::warning);
        return {};
    }
    if (path_kind(text) == platform::path_type::folder) {
        session.ui.push_history(box, text);
        return text;
    }
    session.ui.message_box(caption + "フォルダが無効です。", "Error", message_icon::error);
    return {};
}

std::int32_t count_ticked(t_session& session, std::int32_t item_count)
{
    std::int32_t ticked = item_count;
    std::string name;
    for (std::int32_t row = 0; row < item_count; ++row) {
        bool is_ticked = false;
        if (session.ui.list_item(row, name, is_ticked) && !is_ticked)
            --ticked;
    }
    return ticked;
}

bool check_run_folders(t_session& session)
{
    auto& settings = session.settings;
    settings.input_folder = check_folder(session, folder_box::input, "入力元");
    if (settings.input_folder.empty()) {
        list_folder(session, "");
        return false;
    }
    settings.output_folder = check_folder(session, folder_box::output, "出力先");
    if (settings.output_folder.empty())
        return false;
    settings.list_count = session.ui.list_count();
    settings.ticked_count = count_ticked(session, settings.list_count);
    if (settings.ticked_count <= 0) {
        session.ui.message_box("対象ファイルがありません。", "Error", message_icon::warning);
        return false;
    }
    return true;
}

void start_batch(t_session& session)
{
    auto& settings = session.settings;
    auto& ui = session.ui;
    apply_comment_switch(session);
    if (!check_run_folders(session))
        return;
    ui.set_title(busy_title);
    ui.set_busy_cursor(true);
    ui.progress_set_range(settings.ticked_count);
    session.window.failure_count = 0;
    settings.next_item = 0;
    settings.done_count = 0;
    apply_size_rule(session);
    ui.naming_read(settings);
    build_step_table(session);
    run_batch(session);
}

ticked_item next_ticked_item(t_session& session, std::string& item_text)
{
    auto& settings = session.settings;
    while (settings.next_item < settings.list_count) {
        std::int32_t row = settings.next_item++;
        bool ticked = false;
        if (!session.ui.list_item(row, item_text, ticked))
            return ticked_item::unreadable;
        if (ticked)
            return ticked_item::found;
    }
    return ticked_item::none_left;
}

void run_batch(t_session& session)
{
    auto& settings = session.settings;
    auto& steps = session.steps;
    while (settings.done_count < settings.ticked_count) {
        std::string item;
        if (next_ticked_item(session, item) != ticked_item::found)
            break;
        std::string input_path = settings.input_folder + "/" + item;
        if (steps.make_name && conversion_entries_chosen(steps)) {
            std::string base_name = steps.make_name(session, item);
            std::string output_path = settings.output_folder + "/" + base_name + steps.extension;
            if (steps.same_name(session, output_path, base_name))
                steps.convert_file(session, input_path, output_path, false);
            else
                count_failure(session);
        } else {
            count_failure(session);
        }
        session.ui.progress_step();
        ++settings.done_count;
        if (session.ui.pump_run_messages())
            break;
    }
    finish_batch(session);
}

void finish_batch(t_session& session)
{
    auto& settings = session.settings;
    auto& ui = session.ui;
    ui.progress_reset();
    ui.set_busy_cursor(false);
    ui.set_title(idle_title);
    if (!session.window.no_end_message) {
        std::string text = "入力ファイル数  " + std::to_string(settings.ticked_count) + "\r\n\r\n" +
                           "出力ファイル数  " +
                           std::to_string(settings.done_count - session.window.failure_count) + "    ";
        ui.message_box(text, "変換終了", message_icon::information);
    }
    session.window.failure_count = 0;
    if (settings.input_folder == settings.output_folder && settings.same_name_mode != 0)
        list_folder(session, settings.input_folder);
}

int detect_format(platform::File& file)
{
    unsigned char bytes[8] = {};
    std::size_t got = file.read(bytes, 2);
    int format = codes::input_plugin;
    if (got == 2 && bytes[0] == 0x42 && bytes[1] == 0x4D) {
        format = codes::input_bmp;
    } else if (got == 2 && bytes[0] == 0x89 && bytes[1] == 0x50) {
        got = file.read(bytes + 2, 6);
        static const unsigned char rest[6] = {0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
        if (got == 6 && std::equal(rest, rest + 6, bytes + 2))
            format = codes::input_png;
    } else if (got == 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        format = codes::input_jpeg;
    }
    file.seek(0);
    return format;
}

bool load_image_file(t_session& session, const std::string& path)
{
    auto& image = session.image;
    const int filter = session.settings.input_format;
    // The image record owns one block at a time.
    release_image(image);
    bool loaded = false;
    if (path_kind(path) == platform::path_type::file) {
        auto file = platform::File::open_read(path);
        if (file.is_open()) {
            auto size = file.size();
            int format = detect_format(file);
            if (size && format != codes::input_plugin && filter_admits(filter, format)) {
                if (format == codes::input_bmp)
                    loaded = bmp_load(image, file, *size);
                else if (format == codes::input_png)
                    loaded = png_load(image, file, load_options(session.settings));
                else
                    loaded = jpeg_load(image, file, load_options(session.settings));
            }
            file.close();
            if (format == codes::input_plugin && filter_admits(filter, format) &&
                path_kind(session.settings.plugin_folder) == platform::path_type::folder)
                loaded = spi_load(image, session.settings, path);
        }
    }
    if (loaded) {
        record_loaded_image(image);
        loaded = correct_image(session.settings, image);
    }
    if (!loaded) {
        release_image(image);
        count_failure(session);
        return false;
    }
    return true;
}

void convert_by_loading(t_session& session, const std::string& input_path, const std::string& output_path,
                        bool message_flag)
{
    if (load_image_file(session, input_path))
        write_via_temp(session, input_path, output_path, message_flag);
    release_image(session.image);
}

void convert_by_transform(t_session& session, const std::string& input_path, const std::string& output_path,
                          bool message_flag)
{
    if (path_kind(input_path) == platform::path_type::file)
        write_via_temp(session, input_path, output_path, message_flag);
    else
        count_failure(session);
}

void write_via_temp(t_session& session, const std::string& input_path, const std::string& output_path,
                    bool message_flag)
{
    std::string temp_path;
    platform::File temp;
    // Another program may take a free name before we create it: try the next.
    for (int attempt = 0; attempt < 100 && !temp.is_open(); ++attempt) {
        temp_path = make_temp_name();
        if (temp_path.empty())
            break;
        temp = platform::File::create_exclusive(temp_path);
        if (!temp.is_open() && !platform::entry_exists(temp_path))
            break;
    }
    if (!temp.is_open()) {
        count_failure(session);
        return;
    }
    auto& steps = session.steps;
    bool written = steps.process(session) && steps.save(session, input_path, temp, message_flag);
    // A failed close can be the first sign of a full disk.
    written = temp.close() && written;
    if (!written) {
        platform::delete_file(temp_path);
        count_failure(session);
        return;
    }
    if (!platform::install_copy(temp_path, output_path))
        count_failure(session);
    platform::delete_file(temp_path);
}

std::string make_temp_name()
{
    std::string folder = platform::temp_folder();
    if (folder.empty() || platform::stat_path(folder) != platform::path_type::folder)
        return {};
    for (int n = 10000; n < 99999; ++n) {
        std::string candidate = folder + "tmp" + std::to_string(n) + ".tmp";
        if (!platform::entry_exists(candidate))
            return candidate;
    }
    return {};
}

}  // namespace kelvane
