#include "ui/command_line.h"

#include "platform/file_system.h"

#include <cstdlib>

namespace kelvane {

std::optional<t_window_arguments> parse_window_arguments(const std::vector<std::string>& arguments, std::string& error)
{
    t_window_arguments parsed;
    bool only_paths = false;
    for (const auto& argument : arguments) {
        if (!only_paths && argument == "--") {
            only_paths = true;
        } else if (!only_paths && (argument == "--help" || argument == "-h")) {
            parsed.help = true;
        } else if (!only_paths && argument == "--version") {
            parsed.version = true;
        } else if (!only_paths && argument.size() > 1 && argument[0] == '-') {
            error = "不明なオプション " + argument;
            return std::nullopt;
        } else if (!parsed.input_folder.empty()) {
            error = "フォルダは一つだけ指定してください: " + argument;
            return std::nullopt;
        } else {
            switch (platform::stat_path(argument)) {
            case platform::path_type::folder: parsed.input_folder = argument; break;
            case platform::path_type::file: {
                std::size_t slash = argument.rfind('/');
                parsed.input_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : argument.substr(0, slash);
                break;
            }
            case platform::path_type::none:
                error = argument + ": ファイルまたはフォルダがありません";
                return std::nullopt;
            }
        }
    }
    return parsed;
}

std::string window_usage(const std::string& help_folder, const std::string& plugin_folder)
{
    return "使い方: kelvane [フォルダ]\n"
           "Kelvane のウィンドウを開きます。フォルダを指定すると入力元フォルダとして一覧します\n"
           "(ファイルを指定するとそのフォルダ)。\n"
           "\n"
           "  -h, --help     この説明を表示して終了\n"
           "      --version  バージョンを表示して終了\n"
           "\n"
           "ヘルプ: " +
           help_folder +
           "/index.html\n"
           "プラグイン: " +
           plugin_folder +
           "\n"
           "コマンドラインでの変換は kelvane-batch を使ってください (kelvane-batch --help)。\n";
}

bool display_available()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && value[0] != '\0')
            return true;
    return false;
}

}  // namespace kelvane
