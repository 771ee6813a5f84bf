// Listing a folder of 10,000 files into the window's file list (rows,
// ticks, count and the repaint that follows) beside `ls -l` of the same
// folder. Runs offscreen: window_listing [COUNT]
#include "ui/main_window.h"
#include "ui/program.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace kelvane;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin when the application object is built, so this has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const auto folder = std::filesystem::temp_directory_path() / ("kelvane-listing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Starting at 100000 keeps the names equally long for up to 900,000 files.
    for (int i = 0; i < count; ++i)
        std::ofstream(folder / ("image" + std::to_string(100000 + i) + ".bmp")) << "BM";

    QApplication application(argc, argv);
    t_program program;
    program.window.settings_path = (folder / "none.ini").string();
    program.settings.input_format = t_input_format::all;
    MainWindow window(program);
    window.show_centred();
    // Handles the events left over from showing the window, so that they do not count in the first
    // timed run.
    QApplication::processEvents();

    // Starts above any real time; the best of three runs is kept because it is the one least
    // disturbed by other load.
    double best_window = 1e9, best_ls = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto start = std::chrono::steady_clock::now();
        window_list_folder(window.front(), folder.string());
        // Inside the timed span, so that the events the listing has queued are part of the
        // measurement.
        QApplication::processEvents();
        best_window = std::min(best_window, seconds_since(start));

        start = std::chrono::steady_clock::now();
        // The quotes keep a temporary path with spaces as one argument. The time measured includes
        // starting the shell.
        std::string command = "ls -l '" + folder.string() + "' > /dev/null";
        if (std::system(command.c_str()) != 0)
            return 1;
        best_ls = std::min(best_ls, seconds_since(start));
    }
    // A ratio below 1 means the window was faster than ls.
    std::printf("%d files: window listing %.1f ms, ls -l %.1f ms, ratio %.2f (%d rows)\n", count, best_window * 1000,
                best_ls * 1000, best_window / best_ls, window.list_count());
    std::filesystem::remove_all(folder);
    return 0;
}
