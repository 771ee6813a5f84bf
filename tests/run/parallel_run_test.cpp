// A run over several files at once against the same run one file at a time:
// a mixed folder (every input format: BMP, PNG, JPEG, and through plug-ins
// WebP, TIFF, GIF, JPEG XL, HEIF and a test format; base names that collide,
// files that fail, outputs already present) converted with Threads 1 and
// Threads 8 must leave the same file names with the same bytes and give the
// same records and counts.
#include "formats/spi.h"
#include "records/settings.h"
#include "run/folder_list.h"
#include "run/image_steps.h"
#include "run/naming.h"
#include "run/run.h"
#include "platform/paths.h"
#include "platform/system_calls.h"
#include "tests/formats/jpeg_fixture.h"
#include "tests/formats/png_test_files.h"
#include "tests/formats/spi_fixture.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/recorded_events.h"
#include "tests/support/test_session.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <map>
#include <mutex>

namespace kelvane {

namespace {

using t_folder_bytes = std::map<std::string, std::vector<std::uint8_t>>;

// An 8-bit RGB (or gray) PNG without filtering.
bytes plain_png(std::uint32_t width, std::uint32_t height, bool gray, std::uint8_t seed)
{
    // Colour type 2 is RGB with three bytes a pixel, type 0 is gray with one. A row is therefore 1
    // + width * channels bytes long.
    const std::uint32_t channels = gray ? 1 : 3;
    bytes rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each PNG row starts with its filter byte; 0 means no filter.
        rows.push_back(0);
        for (std::uint32_t x = 0; x < width * channels; ++x)
            rows.push_back(static_cast<std::uint8_t>(x * 7 + y * 3 + seed));
    }
    return png_file().ihdr(width, height, 8, gray ? 0 : 2).idat(rows).iend().data;
}

bytes photo_jpeg(int width, int height, bool progressive)
{
    t_encode_options options;
    options.progressive = progressive;
    return encode_jpeg(photo_picture(width, height), options);
}

// The map is sorted by name, so two folders compare equal whatever order the directory gives its
// entries in.
t_folder_bytes folder_bytes(const std::string& folder)
{
    t_folder_bytes files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = read_file_bytes(entry.path().string());
    return files;
}

struct t_scenario {
    const char* name;
    t_output_format output_format;
    t_same_name same_name_mode;
    t_naming naming_mode;
    bool into_input_folder;
    std::uint8_t shrink_and_sharpen;  // shrink to 40 wide and sharpen
    std::uint8_t rotate;  // right 90
};

// GoogleTest finds this by its name and argument type and shows the scenario's name in failures
// instead of raw bytes.
void PrintTo(const t_scenario& scenario, std::ostream* out) { *out << scenario.name; }

// A file's record without its time.
struct t_record_facts {
    std::string input;
    std::string output;
    failure_reason reason;
    std::string detail;
    int error_number;
    bool operator==(const t_record_facts&) const = default;
};

void PrintTo(const t_record_facts& record, std::ostream* out)
{
    *out << record.input << " -> " << record.output << " (" << failure_code(record.reason) << " " << record.detail
         << ")";
}

// Held by value, because the folders and the session behind it are local to convert.
struct t_outcome {
    t_folder_bytes input;
    t_folder_bytes output;
    std::vector<std::string> messages;
    std::int32_t done_count = 0;
    std::vector<t_record_facts> records;
    std::array<std::int32_t, 3> counts{};  // input, done, output files
    bool stopped = false;
};

class ParallelRun : public ::testing::TestWithParam<t_scenario> {
protected:
    // Files of the plug-in formats, made once by the formats' own tools.
    static void SetUpTestSuite()
    {
        // This folder object ends with the set-up, so the finished files are kept as bytes and
        // written anew into every input folder.
        TempDir dir;
        const std::string png = dir.write("source.png", plain_png(52, 37, false, 9));
        // {file} marks where the output path goes; each command holds it once, and the 6 in the
        // replace below is its length.
        const std::string made[][2] = {
            {"a.webp", "cwebp -quiet -lossless -exact " + quoted(png) + " -o {file}"},
            {"g2.tif", "convert-im6.q16 " + quoted(png) + " -compress None {file}"},
            {"h.gif", "convert-im6.q16 " + quoted(png) + " GIF:{file}"},
            {"j.jxl", "cjxl " + quoted(png) + " {file} -d 0 --quiet"},
            {"k.heic", "heif-enc -q 90 " + quoted(png) + " -o {file}"},
        };
        for (const auto& [name, command] : made) {
            std::string line = command;
            line.replace(line.find("{file}"), 6, quoted(dir.file(name)));
            run_tool(line);
            plugin_inputs_->emplace_back(name, read_file_bytes(dir.file(name)));
        }
    }
    static void TearDownTestSuite() { plugin_inputs_->clear(); }
    static inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>>* plugin_inputs_ =
        new std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

    // The mixed folder: three pictures named a (BMP, JPEG, PNG), b.bmp that
    // fails to load before a b.png that converts, a plug-in picture, a
    // progressive JPEG, text that only looks like a JPEG, a cut PNG, and
    // enough further pictures to keep eight workers busy.
    static void make_inputs(PluginFolder& plugins, const std::string& in)
    {
        plugins.add("kvx_reader");
        // Each shipped .spi with the reading part it loads from beside itself.
        for (const auto& shipped : std::filesystem::directory_iterator(KELVANE_SHIPPED_PLUGIN_DIR))
            std::filesystem::copy_file(shipped.path(), plugins.path() + "/" + shipped.path().filename().string());
        // The folder's dir takes names relative to itself, so the input folder is turned into a
        // relative path first.
        auto put = [&](const std::string& name, const std::vector<std::uint8_t>& data) {
            plugins.dir.write(std::filesystem::relative(in, plugins.dir.path()).string() + "/" + name, data);
        };
        put("a.bmp", make_bmp24(61, 47, 1));
        put("a.jpg", photo_jpeg(70, 52, false));
        put("a.png", plain_png(45, 33, false, 2));
        auto broken = make_bmp24(20, 20, 3);
        // A BMP starts with a 14-byte file header and an info header, commonly of 40 bytes; 30
        // bytes end inside the second, so the load fails.
        broken.resize(30);
        put("b.bmp", broken);
        put("b.png", plain_png(38, 60, true, 4));
        put("c.kvx", kvx_file(33, 41, 5));
        put("d.jpg", photo_jpeg(90, 64, true));
        put("e.jpg", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'j', 'p', 'g'});
        auto cut = plain_png(50, 50, false, 6);
        cut.resize(cut.size() / 2);
        put("f.png", cut);
        for (const auto& [name, data] : *plugin_inputs_)
            put(name, data);
        // The stems are shared: g0, g3, g6 and g9 also get a JPEG and g1, g5 and g9 a PNG, so g9
        // comes three times. With a.jpg and d.jpg that makes the six readable JPEGs the transform
        // scenario can turn. The growing sizes give the workers jobs of different length.
        for (int i = 0; i < 12; ++i) {
            const std::string stem = "g" + std::to_string(i);
            put(stem + ".bmp", make_bmp24(40 + i * 5, 30 + i, static_cast<std::uint8_t>(i)));
            if (i % 3 == 0)
                put(stem + ".jpg", photo_jpeg(48 + i, 40, i % 2 == 0));
            if (i % 4 == 1)
                put(stem + ".png", plain_png(30 + i, 20, i % 2 == 0, static_cast<std::uint8_t>(i)));
        }
    }

    static t_outcome convert(const t_scenario& scenario, std::int32_t threads)
    {
        PluginFolder plugins;
        const std::string in = plugins.dir.file("in");
        const std::string out = scenario.into_input_folder ? in : plugins.dir.file("out");
        const std::string temp = plugins.dir.file("tmp");
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(temp);
        make_inputs(plugins, in);
        // Outputs already there: the same-name rules meet them.
        if (!scenario.into_input_folder) {
            plugins.dir.write("out/a.jpg", "old a.jpg");
            plugins.dir.write("out/a.png", "old a.png");
            plugins.dir.write("out/a.bmp", "old a.bmp");
            plugins.dir.write("out/img02.bmp", "old img02");
            plugins.dir.write("out/img02.png", "old img02");
            plugins.dir.write("out/img02.jpg", "old img02");
        }
        // "Only if newer" compares times: every file there is given one, so
        // that no tick of the clock between writing them decides. The BMPs
        // are the older, so that outputs over them are written.
        const auto an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        if (scenario.same_name_mode == t_same_name::only_newer)
            for (const std::string& folder : {in, out})
                for (const auto& entry : std::filesystem::directory_iterator(folder))
                    std::filesystem::last_write_time(entry.path(), an_hour_ago - (entry.path().extension() == ".bmp"
                                                                                      ? std::chrono::hours(1)
                                                                                      : std::chrono::hours(0)));

        TestSession t;
        t.settings.plugin_folder = plugins.path();
        spi_scan(t.plugins, t.settings.plugin_folder);
        t.settings.input_format = t_input_format::all;
        t.settings.output_format = scenario.output_format;
        t.settings.same_name_mode = scenario.same_name_mode;
        t.settings.naming_mode = scenario.naming_mode;
        t.settings.shrink_on = scenario.shrink_and_sharpen;
        t.settings.shrink_size = 40;
        t.settings.sharpen_on = scenario.shrink_and_sharpen;
        t.settings.rotate_on = scenario.rotate;
        t.settings.rotation = t_rotation::right90;
        t.settings.threads = threads;
        t.ui.name_base = "img";
        t.ui.digits = 2;
        t.ui.start_number = 1;
        t.ui.size_text = "40";
        t.ui.shrink_ticked = scenario.shrink_and_sharpen != 0;
        t.ui.input_folder_text = in;
        t.ui.output_folder_text = out;
        setenv("TMPDIR", temp.c_str(), 1);
        window_list_folder(t.front, in);
        const t_run_answer answer = window_start_batch(t.front);
        const std::optional<t_run_result> result =
            answer.refusal == t_refusal::none ? std::optional(answer.result) : std::nullopt;
        unsetenv("TMPDIR");

        t_outcome outcome;
        if (result) {
            for (const auto& record : result->files)
                outcome.records.push_back({record.input, record.output, record.failure.reason, record.failure.detail,
                                           record.failure.error_number});
            outcome.counts = {result->input_files, result->done_files, result->output_files};
            outcome.stopped = result->stopped;
        }
        outcome.input = folder_bytes(in);
        outcome.output = folder_bytes(out);
        for (const auto& message : t.ui.messages)
            outcome.messages.push_back(message.text);
        outcome.done_count = t.run.done_count;
        EXPECT_TRUE(folder_entries(temp).empty()) << "temporary files left with Threads " << threads;
        return outcome;
    }
};

TEST_P(ParallelRun, EightAtOnceGiveWhatOneAtATimeGives)
{
    const t_scenario& scenario = GetParam();
    const t_outcome one = convert(scenario, 1);
    const t_outcome eight = convert(scenario, 8);

    ASSERT_EQ(one.messages.size(), 1u);
    EXPECT_EQ(eight.messages, one.messages);
    EXPECT_EQ(eight.records, one.records);
    EXPECT_EQ(eight.counts, one.counts);
    EXPECT_FALSE(one.stopped);
    EXPECT_FALSE(eight.stopped);
    EXPECT_EQ(eight.done_count, one.done_count);
    std::vector<std::string> one_names;
    std::vector<std::string> eight_names;
    for (const auto& [name, data] : one.output)
        one_names.push_back(name);
    for (const auto& [name, data] : eight.output)
        eight_names.push_back(name);
    EXPECT_EQ(eight_names, one_names);
    for (const auto& [name, data] : one.output) {
        auto other = eight.output.find(name);
        if (other != eight.output.end()) {
            EXPECT_TRUE(other->second == data) << name << " differs";
        }
    }
    EXPECT_TRUE(eight.input == one.input);
    // The scenario really wrote files (lossless rotation only the six
    // JPEGs), and some inputs failed.
    EXPECT_GT(one.counts[2], 5);
    // The plug-in formats were read, not counted as failures.
    if (scenario.output_format != t_output_format::jpeg_transform) {
        for (const auto& input : *plugin_inputs_) {
            const std::string& name = input.first;
            auto record = std::find_if(one.records.begin(), one.records.end(),
                                       [&](const t_record_facts& r) { return r.input == name; });
            ASSERT_NE(record, one.records.end()) << name;
            EXPECT_TRUE(record->reason == failure_reason::none || is_skip(record->reason))
                << name << ": " << failure_code(record->reason);
        }
    }
    EXPECT_LT(one.counts[2], one.counts[0]);
}

// A disk of a few units of room, which the run reads through the system
// calls: each small file holds one unit while it is written and keeps it as
// its output; "full.bmp" needs four and never fits. Beside others (Threads
// above 1) the order is forced: full.bmp holds three units until the three
// small files have failed for want of room and the run has asked the disk
// for its room after each, then fails and gives them back.
struct t_room_disk : platform::t_system_calls {
    std::atomic<std::int64_t> room{3};
    std::atomic<bool> full_holds{false};
    std::atomic<int> asked{0};
    std::map<std::string, int> tries;  // by input name, under its own lock
    std::mutex tries_lock;
    int stat_vfs(const char*, struct statvfs* info) override
    {
        *info = {};
        info->f_bavail = static_cast<fsblkcnt_t>(std::max<std::int64_t>(room.load(), 0));
        info->f_frsize = 1;
        ++asked;
        asked.notify_all();
        return 0;
    }
};
t_room_disk* room_disk = nullptr;

t_failure convert_on_room_disk(const t_conversion& conversion, const std::string& input_path, std::string& output_path)
{
    t_room_disk& disk = *room_disk;
    const std::string name = last_component(input_path);
    int tries = 0;
    {
        std::lock_guard<std::mutex> lock(disk.tries_lock);
        tries = ++disk.tries[name];
    }
    const bool beside = conversion.settings.threads > 1 && tries == 1;
    if (name == "full.bmp") {
        if (beside) {
            disk.room -= 3;
            disk.full_holds = true;
            disk.full_holds.notify_all();
            for (int asked = disk.asked.load(); asked < 3; asked = disk.asked.load())
                disk.asked.wait(asked);
            disk.room += 3;
        }
        return make_failure(failure_reason::disk_full, {}, ENOSPC);
    }
    if (beside)
        disk.full_holds.wait(false);
    if (--disk.room < 0) {
        ++disk.room;
        return make_failure(failure_reason::disk_full, {}, ENOSPC);
    }
    std::ofstream(output_path) << name;
    return {};
}

// Files that failed for want of room beside others are converted again
// alone when the disk has more room than when they failed, so the records
// are those of one file after another; a file short of room with no room
// freed since is not converted a second time.
TEST(ParallelRunRoom, FilesShortOfRoomBesideOthersAreConvertedAgainWhenRoomCameBack)
{
    for (std::int32_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TempDir dir;
        std::filesystem::create_directories(dir.file("in"));
        std::filesystem::create_directories(dir.file("out"));
        for (const char* name : {"a.bmp", "b.bmp", "full.bmp", "c.bmp"})
            dir.write(std::string("in/") + name, "x");
        t_room_disk disk;
        room_disk = &disk;
        platform::t_system_calls_swap swap(disk);
        TestSession t;
        const std::vector<std::string> files = plan_run_by_input_names(t, dir.path(), threads, ".txt");
        RecordedEvents events;
        const t_run_result result = run_batch(t.session, files, events, convert_on_room_disk);
        room_disk = nullptr;

        ASSERT_EQ(result.files.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const bool full = result.files[i].input == "full.bmp";
            EXPECT_EQ(result.files[i].failure.reason, full ? failure_reason::disk_full : failure_reason::none)
                << result.files[i].input;
            EXPECT_EQ(result.files[i].output, full ? "" : strip_extension(result.files[i].input) + ".txt");
        }
        EXPECT_EQ(result.output_files, 3);
        EXPECT_EQ(folder_entries(dir.file("out")), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
        const int small_tries = threads > 1 ? 2 : 1;
        EXPECT_EQ(disk.tries,
                  (std::map<std::string, int>{
                      {"a.bmp", small_tries}, {"b.bmp", small_tries}, {"c.bmp", small_tries}, {"full.bmp", 1}}));
        EXPECT_EQ(disk.room.load(), 0);
        // One start, and every file's progress step once, in order.
        EXPECT_EQ(std::count(events.lines.begin(), events.lines.end(), "started 4"), 1);
        std::vector<std::string> steps;
        std::copy_if(events.lines.begin(), events.lines.end(), std::back_inserter(steps),
                     [](const std::string& line) { return line.starts_with("progress"); });
        EXPECT_EQ(steps, (std::vector<std::string>{"progress 1/4", "progress 2/4", "progress 3/4", "progress 4/4"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ParallelRun,
                         ::testing::Values(t_scenario{"bmp_another_name", t_output_format::bmp,
                                                      t_same_name::another_name, t_naming::from_input, false, 0, 0},
                                           t_scenario{"png_dont_save", t_output_format::png, t_same_name::dont_save,
                                                      t_naming::from_input, false, 0, 0},
                                           t_scenario{"jpeg_overwrite_steps", t_output_format::jpeg,
                                                      t_same_name::overwrite, t_naming::from_input, false, 1, 1},
                                           t_scenario{"transform_another_name", t_output_format::jpeg_transform,
                                                      t_same_name::another_name, t_naming::from_input, false, 0, 1},
                                           t_scenario{"png_numbered_another_name", t_output_format::png,
                                                      t_same_name::another_name, t_naming::numbered, false, 1, 0},
                                           t_scenario{"jpeg_numbered_dont_save", t_output_format::jpeg,
                                                      t_same_name::dont_save, t_naming::numbered, false, 0, 0},
                                           t_scenario{"bmp_overwrite_into_input", t_output_format::bmp,
                                                      t_same_name::overwrite, t_naming::from_input, true, 0, 0},
                                           t_scenario{"png_another_name_into_input", t_output_format::png,
                                                      t_same_name::another_name, t_naming::from_input, true, 0, 1},
                                           t_scenario{"jpeg_overwrite_into_input", t_output_format::jpeg,
                                                      t_same_name::overwrite, t_naming::from_input, true, 1, 0},
                                           t_scenario{"png_only_newer", t_output_format::png, t_same_name::only_newer,
                                                      t_naming::from_input, false, 0, 0},
                                           t_scenario{"bmp_only_newer_into_input", t_output_format::bmp,
                                                      t_same_name::only_newer, t_naming::from_input, true, 0, 1}),
                         [](const ::testing::TestParamInfo<t_scenario>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kelvane
