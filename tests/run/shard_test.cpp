#include "records/settings.h"
#include "run/folder_list.h"
#include "run/name_preview.h"
#include "run/run.h"
#include "run/shard.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace kelvane {

namespace {

// FNV-1a's published values: the key is the same function everywhere.
TEST(Shard, KeyIsFnv1aOfTheFoldedName)
{
    struct Case {
        const char* name;
        std::uint32_t key;
    };
    const Case cases[] = {
        {"", 0x811c9dc5u},
        {"a", 0xe40c292cu},
        {"foobar", 0xbf9cf968u},
        {"FooBar", 0xbf9cf968u},
        {"foobar+++", 0xbf9cf968u},
        {"+", 0x811c9dc5u},
        {"\xe5\x86\x99\xe7\x9c\x9f", 0x3b5b323fu},  // 写真: bytes above 0x7F are taken as they are
        {"IMG_0001", 0x6083c0deu},
        // The ends of the alphabet fold; the bytes just outside it do not.
        {"zebra", 0x7499948fu},
        {"ZEBRA", 0x7499948fu},
        {"Zz", 0x5767fb75u},
        {"AZ", 0x55251262u},
        {"zZ++", 0x5767fb75u},
        {"@", 0xc50bf85fu},
        {"`", 0xe50c2abfu},
        {"[", 0xde0c1fbau},
        {"{", 0xfe0c521au},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shard_key(c.name), c.key) << c.name;
    // A "+" inside the name is part of it.
    EXPECT_NE(shard_key("a+b"), shard_key("ab"));
}

// Pinned, so a change of the function (or of its reading of the bytes on
// another machine) cannot go unnoticed: shards of earlier runs must match.
TEST(Shard, AssignmentIsPinned)
{
    struct Case {
        const char* name;
        std::uint32_t in_2, in_3, in_4, in_7, in_16;
    };
    const Case cases[] = {
        {"img_0001", 0, 2, 2, 4, 14},   {"holiday", 1, 0, 3, 2, 11}, {"a", 0, 1, 0, 5, 12},
        {"photo.2003", 0, 1, 0, 6, 12}, {"0001", 0, 2, 2, 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shard_of(c.name, 1), 0u);
        EXPECT_EQ(shard_of(c.name, 2), c.in_2) << c.name;
        EXPECT_EQ(shard_of(c.name, 3), c.in_3) << c.name;
        EXPECT_EQ(shard_of(c.name, 4), c.in_4) << c.name;
        EXPECT_EQ(shard_of(c.name, 7), c.in_7) << c.name;
        EXPECT_EQ(shard_of(c.name, 16), c.in_16) << c.name;
    }
}

// For N = 1 to 16: every name in exactly one shard below N, the names the
// same-name rules could make from one base together, and no shard starved
// or swamped.
TEST(Shard, EveryNameInOneShardAndCollisionsTogether)
{
    std::vector<std::string> bases;
    for (int i = 0; i < 1200; ++i)
        bases.push_back((i % 3 ? "IMG_" : "photo-") + std::to_string(i));
    for (std::uint32_t count = 1; count <= 16; ++count) {
        SCOPED_TRACE(count);
        std::vector<std::size_t> sizes(count);
        for (const auto& base : bases) {
            std::uint32_t shard = shard_of(base, count);
            ASSERT_LT(shard, count);
            ++sizes[shard];
            std::string upper = base;
            for (auto& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (const auto& variant : {base + "+", base + "++", upper, upper + "+"})
                EXPECT_EQ(shard_of(variant, count), shard) << variant;
        }
        const double mean = static_cast<double>(bases.size()) / count;
        for (std::size_t size : sizes) {
            EXPECT_GT(size, 0.7 * mean);
            EXPECT_LT(size, 1.3 * mean);
        }
    }
}

// The union of the shards' outputs is the output of one run: names and bytes.
class ShardRun : public ::testing::Test {
protected:
    struct Config {
        const char* name;
        t_same_name same_name_mode;
        t_naming naming_mode;
    };
    struct Counts {
        std::int32_t inputs = 0;
        std::int32_t outputs = 0;
    };

    ShardRun()
    {
        std::filesystem::create_directory(in_);
        std::filesystem::create_directory(temp_);
        setenv("TMPDIR", temp_.c_str(), 1);
        // Bases that collide across extensions (a BMP's bytes are read
        // whatever the name), a name that is another's "+" name, files that
        // fail, so that order within a base decides.
        for (int i = 0; i < 24; ++i) {
            std::string base = "p" + std::to_string(i);
            auto seed = static_cast<std::uint8_t>(i);
            dir.write("in/" + base + ".bmp", make_bmp24(3 + i % 4, 2, seed));
            if (i % 2 == 0)
                dir.write("in/" + base + ".png", make_bmp24(2, 3, static_cast<std::uint8_t>(seed + 100)));
            if (i % 3 == 0)
                dir.write("in/" + base + ".jpe", make_bmp24(1, 4, static_cast<std::uint8_t>(seed + 200)));
            if (i % 5 == 0)
                dir.write("in/" + base + "+.bmp", make_bmp24(4, 4, static_cast<std::uint8_t>(seed + 50)));
            if (i % 7 == 0)
                dir.write("in/" + base + ".jpeg", "");
        }
        dir.write("in/broken.png", "not a picture");
    }
    ~ShardRun() override { unsetenv("TMPDIR"); }

    // Shard index of count of the input folder into out, listed.
    void prepare(TestSession& t, const Config& config, const std::string& out, std::uint32_t index, std::uint32_t count)
    {
        t.settings.output_format = t_output_format::bmp;
        t.settings.same_name_mode = config.same_name_mode;
        t.settings.naming_mode = config.naming_mode;
        t.run.shard.index = index;
        t.run.shard.count = count;
        t.ui.name_base = "n";
        t.ui.digits = 3;
        t.ui.start_number = 7;
        t.ui.input_folder_text = in_;
        t.ui.output_folder_text = out;
        window_list_folder(t.front, in_);
    }

    // One run of its own records, as one process of an array job would be.
    Counts run(const Config& config, const std::string& out, std::uint32_t index, std::uint32_t count)
    {
        TestSession t;
        prepare(t, config, out, index, count);
        window_start_batch(t.front);
        EXPECT_EQ(t.ui.messages.size(), 1u);
        EXPECT_EQ(t.ui.progress_upper, t.run.ticked_count);
        return {t.run.ticked_count, t.run.done_count - t.run.failure_count};
    }

    // Output folders that already hold names the run will meet.
    void seed_output(const std::string& out)
    {
        std::filesystem::create_directory(out);
        dir.write(out.substr(dir.path().size() + 1) + "/p2.bmp", "old");
        dir.write(out.substr(dir.path().size() + 1) + "/n009.bmp", "old");
    }

    // The names that only one folder holds or that differ in their bytes.
    static std::vector<std::string> differences(const std::string& one, const std::string& other)
    {
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const auto& name : folder_entries(one))
            files[name] = read_file_bytes(one + "/" + name);
        std::vector<std::string> differing;
        for (const auto& name : folder_entries(other)) {
            auto found = files.find(name);
            if (found == files.end() || found->second != read_file_bytes(other + "/" + name))
                differing.push_back(name);
            if (found != files.end())
                files.erase(found);
        }
        for (const auto& [name, bytes] : files)
            differing.push_back(name);
        return differing;
    }

    TempDir dir;
    std::string in_ = dir.file("in");
    std::string temp_ = dir.file("tmp");
};

TEST_F(ShardRun, ShardsTogetherGiveTheOneRunOutput)
{
    const Config configs[] = {{"another name", t_same_name::another_name, t_naming::from_input},
                              {"don't save", t_same_name::dont_save, t_naming::from_input},
                              {"overwrite", t_same_name::overwrite, t_naming::from_input},
                              {"numbered, another name", t_same_name::another_name, t_naming::numbered}};
    for (const auto& config : configs) {
        SCOPED_TRACE(config.name);
        std::string whole = dir.file(std::string("whole ") + config.name);
        seed_output(whole);
        Counts expected = run(config, whole, 0, 1);
        ASSERT_GT(expected.outputs, 40);
        for (std::uint32_t count : {2u, 3u, 4u, 7u}) {
            SCOPED_TRACE(count);
            std::string shared = whole + " in " + std::to_string(count);
            seed_output(shared);
            Counts sum;
            for (std::uint32_t index = 0; index < count; ++index) {
                Counts part = run(config, shared, index, count);
                sum.inputs += part.inputs;
                sum.outputs += part.outputs;
            }
            EXPECT_EQ(sum.inputs, expected.inputs);
            EXPECT_EQ(sum.outputs, expected.outputs);
            EXPECT_EQ(differences(shared, whole), std::vector<std::string>{});
        }
        EXPECT_TRUE(folder_entries(temp_).empty());
    }
}

// The name check of a shard lists that shard's rows with their names in the
// whole run, numbers included.
TEST_F(ShardRun, NameCheckOfAShardIsItsPartOfTheWholeCheck)
{
    std::string out = dir.file("out");
    seed_output(out);
    auto check = [&](std::uint32_t index, std::uint32_t count) {
        TestSession t;
        prepare(t, {"numbered, another name", t_same_name::another_name, t_naming::numbered}, out, index, count);
        window_preview_names(t.front);
        return t.ui.name_check;
    };
    auto whole = check(0, 1);
    ASSERT_GT(whole.size(), 40u);
    std::set<std::pair<std::string, std::string>> expected(whole.begin(), whole.end()), found;
    std::size_t rows = 0;
    for (std::uint32_t index = 0; index < 3; ++index) {
        auto part = check(index, 3);
        EXPECT_FALSE(part.empty());
        rows += part.size();
        found.insert(part.begin(), part.end());
    }
    EXPECT_EQ(rows, whole.size());
    EXPECT_EQ(found, expected);
}

}  // namespace

}  // namespace kelvane
