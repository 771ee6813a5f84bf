// A file that fails for want of room beside others is converted again alone
// only when room was freed since it failed, and the room it had is the one
// at its failing write: a neighbour that gives its room back between that
// write and the end of the file must not hide that the file fits alone.
// The disk is the test's, through the system calls, and the interleaving
// of the two files is forced step by step.
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/system_calls.h"
#include "run/run.h"
#include "tests/support/recorded_events.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

namespace kelvane {

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t unit = 512;  // the disk's block, and every write
constexpr std::uint64_t disk_units = 4;
constexpr int file_units = 3;  // each output: either fits alone, not both

// The file the calling worker writes, for the disk's accounts.
thread_local std::string writing;

// A disk of four blocks shared by the outputs; its steps, in the order the
// test forces them, are flags the two files wait on.
struct t_small_disk : platform::t_system_calls {
    std::mutex lock;
    std::map<std::string, std::uint64_t> held;  // blocks by input name
    std::map<std::string, int> tries;
    bool beside = false;  // the first try of each file, both in flight
    std::atomic<bool> b_wrote_two{false}, a_failed{false}, b_failed{false}, a_dropped{false}, b_dropped{false};

    std::uint64_t used()
    {
        std::uint64_t total = 0;
        for (const auto& [name, blocks] : held)
            total += blocks;
        return total;
    }
    void fill(struct statvfs* info)
    {
        *info = {};
        info->f_frsize = unit;
        info->f_bavail = static_cast<fsblkcnt_t>(disk_units - used());
    }
    ssize_t write(int fd, const void* buffer, size_t bytes) override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (used() + 1 > disk_units) {
                if (writing == "a.bmp")
                    a_failed = true;
                errno = ENOSPC;
                return -1;
            }
            ++held[writing];
        }
        return t_system_calls::write(fd, buffer, bytes);
    }
    int fstat_vfs(int, struct statvfs* info) override
    {
        std::lock_guard<std::mutex> hold(lock);
        fill(info);
        return 0;
    }
    int fstat(int fd, struct stat* info) override
    {
        const int result = t_system_calls::fstat(fd, info);
        std::lock_guard<std::mutex> hold(lock);
        info->st_blocks = static_cast<blkcnt_t>(held[writing]);
        return result;
    }
    // The room once a file's bytes are gone: a.bmp's end measured so comes
    // only after b.bmp gave its room back.
    int stat_vfs(const char*, struct statvfs* info) override
    {
        if (beside && writing == "a.bmp")
            wait_for(b_dropped);
        std::lock_guard<std::mutex> hold(lock);
        fill(info);
        return 0;
    }
    void drop(const std::string& name)
    {
        std::lock_guard<std::mutex> hold(lock);
        held.erase(name);
    }
    static void wait_for(const std::atomic<bool>& step)
    {
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (!step && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(step) << "a step of the forced order never came";
    }
};
t_small_disk* small_disk = nullptr;

// Three blocks, written one at a time. Beside the other, in this order:
// b writes two; a writes two and fails at its third; b fails at its third;
// a's bytes go, then b's.
t_failure convert_onto_small_disk(const t_conversion&, const std::string& input_path, std::string& output_path)
{
    t_small_disk& disk = *small_disk;
    writing = last_component(input_path);
    const bool a = writing == "a.bmp";
    bool beside = false;
    {
        std::lock_guard<std::mutex> hold(disk.lock);
        beside = disk.beside && ++disk.tries[writing] == 1;
    }
    t_failure failure;
    {
        platform::OutputFile output = platform::OutputFile::create(directory_part(output_path));
        const std::vector<std::uint8_t> block(unit, a ? 'a' : 'b');
        if (beside && a)
            t_small_disk::wait_for(disk.b_wrote_two);
        for (int written = 0; written < file_units && !failure.failed(); ++written) {
            if (beside && !a && written == 2) {
                disk.b_wrote_two = true;
                t_small_disk::wait_for(disk.a_failed);
            }
            if (!output.file().write(block.data(), block.size()))
                failure = make_failure(failure_reason::disk_full, {}, ENOSPC);
        }
        if (!a && failure.failed())
            disk.b_failed = true;
        if (beside && failure.failed())
            t_small_disk::wait_for(a ? disk.b_failed : disk.a_dropped);
        if (!failure.failed() && output.place_new(last_component(output_path)) != platform::place_status::placed)
            failure = make_failure(failure_reason::write_failed);
    }
    if (failure.failed()) {
        disk.drop(writing);
        (a ? disk.a_dropped : disk.b_dropped) = true;
    }
    return failure;
}

TEST(DiskFullRetry, AFileIsTriedAgainWhenItsNeighbourGaveBackRoomAfterItsFailingWrite)
{
    for (const std::int32_t threads : {1, 2}) {
        SCOPED_TRACE(threads);
        TempDir dir;
        std::filesystem::create_directories(dir.file("in"));
        std::filesystem::create_directories(dir.file("out"));
        dir.write("in/a.bmp", "a");
        dir.write("in/b.bmp", "b");
        t_small_disk disk;
        disk.beside = threads > 1;
        small_disk = &disk;
        platform::t_system_calls_swap swap(disk);
        TestSession t;
        const std::vector<std::string> files = plan_run_by_input_names(t, dir.path(), threads, ".out");
        RecordedEvents events;
        const t_run_result result = run_batch(t.session, files, events, convert_onto_small_disk);
        small_disk = nullptr;

        // One file after another: a fits, b then finds one block.
        ASSERT_EQ(result.files.size(), 2u);
        EXPECT_EQ(result.files[0].failure.reason, failure_reason::none);
        EXPECT_EQ(result.files[1].failure.reason, failure_reason::disk_full);
        ASSERT_EQ(folder_entries(dir.file("out")), std::vector<std::string>{"a.out"});
        EXPECT_EQ(std::filesystem::file_size(dir.file("out/a.out")), file_units * unit);
        // Beside each other: a is tried again (the room b gave back came
        // after a's failing write), b is not (a's output took that room).
        if (threads > 1) {
            EXPECT_EQ(disk.tries, (std::map<std::string, int>{{"a.bmp", 2}, {"b.bmp", 1}}));
        }
    }
}

}  // namespace

}  // namespace kelvane
