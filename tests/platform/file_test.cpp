/*
 * Checks the file wrapper on a real folder: whole writes, reads from a position, and inputs that
 * must fail without hanging.
 */
#include "platform/file.h"
#include "platform/file_system.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelvane {

namespace {

// A FIFO named like an image must read like a broken file, not hang the run.
TEST(File, FifoAmongTheImagesDoesNotBlock)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    // A plain blocking open of a FIFO for reading waits until a writer appears, and here none ever
    // does.
    platform::File file = platform::File::open_read(fifo);
    ASSERT_TRUE(file.is_open());
    unsigned char header[8];
    EXPECT_FALSE(file.read_exact(header, sizeof header));
}

TEST(File, ReadsAndWritesWholeBuffers)
{
    TempDir dir;
    const std::string path = dir.file("f.bin");
    {
        platform::File out = platform::File::create(path);
        ASSERT_TRUE(out.is_open());
        ASSERT_TRUE(out.write("0123456789", 10));
        ASSERT_TRUE(out.close());
    }
    platform::File in = platform::File::open_read(path);
    char buffer[16] = {};
    EXPECT_EQ(in.size(), 10u);
    ASSERT_TRUE(in.seek(4));
    // From offset 4 of 10 bytes only 6 are left, so a request for 16 returns 6 and is no error.
    EXPECT_EQ(in.read(buffer, sizeof buffer), 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_FALSE(platform::File::create_exclusive(path).is_open());
}

}  // namespace

}  // namespace kelvane
