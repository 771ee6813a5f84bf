/*
 * Words a place result for people in English or Japanese: one fixed phrase per status, except a
 * failed write, whose text also carries a cause.
 */
#include "run/place_text.h"

#include <cstring>

namespace kelvane {

std::string place_problem_text(const platform::t_place_result& result, place_text_language language)
{
    const bool japanese = language == place_text_language::japanese;
    switch (result.status) {
    case platform::place_status::placed: return japanese ? "保存しました" : "written";
    case platform::place_status::name_taken: return japanese ? "同名のファイルがあります" : "the name is taken";
    case platform::place_status::symlink:
        return japanese ? "シンボリックリンクには書き込みません" : "it is a symbolic link, never written through";
    case platform::place_status::not_regular:
        return japanese ? "通常のファイルではありません" : "it is not a regular file";
    case platform::place_status::write_protected:
        return japanese ? "書き込み禁止のファイルです" : "it is write-protected";
    case platform::place_status::bad_name: return japanese ? "ファイル名がありません" : "it names no file";
    case platform::place_status::failed: break;
    }
    // An error of 0 means there is no system error to describe, so a general cause stands in. The
    // cause is the same for both languages; only the words around it change.
    const std::string cause = result.error != 0 ? std::strerror(result.error) : "I/O error";
    return (japanese ? "書き込めませんでした (" : "write failed (") + cause + ")";
}

}  // namespace kelvane
