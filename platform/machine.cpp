#include "platform/machine.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kelvane {

namespace platform {

int processor_count()
{
    // The affinity mask, not the machine's count: a process limited to some
    // cores (taskset, a container) gets as many workers as it can use.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

std::uint64_t physical_memory_bytes()
{
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

namespace {

std::uint64_t least_limit(std::uint64_t limit, std::uint64_t other)
{
    return other != 0 && (limit == 0 || other < limit) ? other : limit;
}

std::uint64_t resource_limit(int resource)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return limit.rlim_cur;
}

// The memory.max of the control group named by /proc/self/cgroup's
// version-2 line ("0::/path"); 0 for "max", none or unreadable.
std::uint64_t control_group_limit()
{
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        if (line.rfind("0::", 0) != 0)
            continue;
        std::ifstream max_file("/sys/fs/cgroup" + line.substr(3) + "/memory.max");
        std::string value;
        if (!(max_file >> value) || value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return std::stoull(value);
    }
    return 0;
}

}  // namespace

std::uint64_t memory_limit_from_text(const char* text)
{
    if (!text)
        return 0;
    std::uint64_t value = 0;
    const char* at = text;
    for (; *at >= '0' && *at <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(*at - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    if (at == text)
        return 0;
    int shift = 0;
    switch (*at) {
    case '\0': break;
    case 'K':
    case 'k': shift = 10; break;
    case 'M':
    case 'm': shift = 20; break;
    case 'G':
    case 'g': shift = 30; break;
    default: return 0;
    }
    if (shift != 0 && *++at != '\0')
        return 0;
    return value > (UINT64_MAX >> shift) ? 0 : value << shift;
}

std::uint64_t memory_limit_bytes()
{
    std::uint64_t limit = least_limit(resource_limit(RLIMIT_AS), resource_limit(RLIMIT_DATA));
    limit = least_limit(limit, memory_limit_from_text(std::getenv("KELVANE_MEMORY_LIMIT")));
    return least_limit(limit, control_group_limit());
}

void return_freed_memory_promptly()
{
    // A heap gives its free top back beyond a megabyte. Setting it also
    // keeps blocks of 128 KiB and more in mappings of their own, given back
    // when freed: glibc otherwise raises that bound to the largest block
    // freed so far (up to 32 MiB), and a decoder's planes of a few
    // megabytes then stay in the heaps.
    ::mallopt(M_TRIM_THRESHOLD, 1 << 20);
}

}  // namespace platform

}  // namespace kelvane
