// What making every output durable costs: many outputs of one size written
// into a folder through OutputFile, once as a run writes them (the data
// synced before the name, the folder after) and once with the syncs left
// out, round by round in turn; prints the time per output of each and
// their ratio (best of the rounds).
#include "platform/output_file.h"
#include "platform/system_calls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace kelvane;

namespace fs = std::filesystem;

namespace {

class NoSync : public platform::t_system_calls {
public:
    int fsync(int) override { return 0; }
};

// Seconds to write count outputs of the bytes into the folder, emptied first.
double write_outputs(const std::string& folder, const std::vector<unsigned char>& bytes, int count)
{
    fs::remove_all(folder);
    fs::create_directory(folder);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        platform::OutputFile out = platform::OutputFile::create(folder);
        if (!out.file().write(bytes.data(), bytes.size()) ||
            out.place_new("out" + std::to_string(i) + ".jpg") != platform::place_status::placed) {
            std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
            std::exit(1);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER OUTPUT_BYTES COUNT\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<unsigned char> bytes(std::strtoull(argv[2], nullptr, 10), 0x5a);
    const int count = std::atoi(argv[3]);
    constexpr int rounds = 5;
    double synced = 1e30;
    double unsynced = 1e30;
    for (int round = 0; round < rounds; ++round) {
        synced = std::min(synced, write_outputs(folder, bytes, count));
        NoSync no_sync;
        platform::t_system_calls_swap swap(no_sync);
        unsynced = std::min(unsynced, write_outputs(folder, bytes, count));
    }
    fs::remove_all(folder);
    std::printf("%d outputs of %zu bytes: %.3f ms each synced, %.3f ms each without syncing, ratio %.2f\n", count,
                bytes.size(), 1e3 * synced / count, 1e3 * unsynced / count, synced / unsynced);
    return 0;
}
