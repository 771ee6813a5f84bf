// The help pages: HTML files in the folder help/ beside the program, one page
// per tab, chosen by the tab's context id; the Japanese pages in help/, the
// English ones in help/en/.
#pragma once

#include <string>

namespace kelvane {

// The context id of a tab: 10 入力設定, 12 出力設定, 24 ファイル名, 26 プラグイン,
// 28 オプション; 0 when no tab is selected (-1) or the index is unknown.
int help_context(int tab_index);
// The page of a context id ("input.html" ...; the contents page for 0).
std::string help_page(int context);
// help/ beside the program, else the installed help folder.
std::string default_help_folder();
// The folder of the pages in the window's language within a help folder.
std::string help_pages_folder(const std::string& help_folder);

}  // namespace kelvane
