// The memory limit a run keeps to: the least of the process's limits and
// the environment's KELVANE_MEMORY_LIMIT.
#include "platform/machine.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

TEST(MemoryLimit, TheEnvironmentsValueIsBytesOrDigitsWithOneSuffix)
{
    struct t_case {
        const char* text;
        std::uint64_t bytes;
    };
    // The largest value with a suffix is 17179869183G: 2^34 - 1 units of 2^30, or 2^64 - 2^30
    // bytes. One unit more makes 2^64 itself, which must come back as 0.
    const t_case cases[] = {
        {"67108864", 67108864},
        {"512K", 512u << 10},
        {"1k", 1024},
        {"64M", 64u << 20},
        {"64m", 64u << 20},
        {"2G", std::uint64_t{2} << 30},
        {"18446744073709551615", UINT64_MAX},
        {"17179869183G", std::uint64_t{17179869183} << 30},
        // Not such a number, or beyond 64 bits: no limit.
        {"18446744073709551616", 0},
        {"17179869184G", 0},
        {"", 0},
        {"M", 0},
        {"64MB", 0},
        {"64 M", 0},
        {" 64M", 0},
        {"-1", 0},
        {"1.5G", 0},
        {"0", 0},
        {nullptr, 0},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_EQ(platform::memory_limit_from_text(c.text), c.bytes);
    }
}

TEST(MemoryLimit, TheEnvironmentLowersTheProcesssLimitAndNeverRaisesIt)
{
    // An inherited value would count in the first reading, so it is removed before; what is read
    // then is the process's own limit, 0 standing for none.
    unsetenv("KELVANE_MEMORY_LIMIT");
    const std::uint64_t without = platform::memory_limit_bytes();
    setenv("KELVANE_MEMORY_LIMIT", "1M", 1);
    EXPECT_EQ(platform::memory_limit_bytes(), std::uint64_t{1} << 20);
    setenv("KELVANE_MEMORY_LIMIT", "17179869183G", 1);
    // The environment asks for nearly 2^64 bytes, so a limit of the process wins. With none, 0
    // must not count as the least, and the environment's value is expected.
    EXPECT_EQ(platform::memory_limit_bytes(), without != 0 ? without : std::uint64_t{17179869183} << 30);
    unsetenv("KELVANE_MEMORY_LIMIT");
}

}  // namespace

}  // namespace kelvane
