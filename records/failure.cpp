#include "records/failure.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace kelvane {

namespace {

struct t_reason_texts {
    failure_reason reason;
    const char* code;
    // "%s" stands for the detail.
    const char* english;
    const char* japanese;
};

constexpr t_reason_texts reason_texts[] = {
    {failure_reason::none, "none", "converted", "変換しました"},
    {failure_reason::missing_file, "missing_file", "file not found", "ファイルが見つかりません"},
    {failure_reason::unreadable_file, "unreadable_file", "cannot read the file", "ファイルを読めません"},
    {failure_reason::not_a_file, "not_a_file", "not a regular file", "通常のファイルではありません"},
    {failure_reason::empty_file, "empty_file", "empty file", "空のファイルです"},
    {failure_reason::unknown_format, "unknown_format", "unknown image format", "画像形式が不明です"},
    {failure_reason::other_input_format, "other_input_format", "not of the chosen input format",
     "選択した入力形式ではありません"},
    {failure_reason::not_jpeg, "not_jpeg", "not a JPEG file", "JPEGファイルではありません"},
    {failure_reason::unsupported, "unsupported", "%s is not supported", "%sには対応していません"},
    {failure_reason::damaged_header, "damaged_header", "damaged file (header)", "ファイルが壊れています (ヘッダー)"},
    {failure_reason::damaged_data, "damaged_data", "damaged file (data)", "ファイルが壊れています (データ)"},
    {failure_reason::too_large, "too_large", "image too large for memory", "画像が大きすぎてメモリーに入りません"},
    {failure_reason::too_many_scans, "too_many_scans", "more than %s scans", "スキャンが %s を超えています"},
    {failure_reason::plugin_failed, "plugin_failed", "plug-in %s failed", "プラグイン %s が失敗しました"},
    {failure_reason::temporary_file_failed, "temporary_file_failed", "cannot create a temporary file",
     "一時ファイルを作れません"},
    {failure_reason::write_failed, "write_failed", "cannot write the output", "出力を書き込めません"},
    {failure_reason::disk_full, "disk_full", "disk full", "ディスクがいっぱいです"},
    {failure_reason::write_refused, "write_refused", "write refused", "書き込みが拒否されました"},
    {failure_reason::output_exists, "output_exists", "skipped, %s exists", "%s があるためスキップしました"},
    {failure_reason::output_read_only, "output_read_only", "%s is read-only", "%s は読み取り専用です"},
    {failure_reason::no_free_name, "no_free_name", "no free name for %s", "%s の代わりの名前がありません"},
    {failure_reason::output_is_link, "output_is_link", "%s is a symbolic link, never written through",
     "%s はシンボリックリンクのため書き込みません"},
    {failure_reason::output_not_regular, "output_not_regular", "%s is not a regular file",
     "%s は通常のファイルではありません"},
    {failure_reason::name_refused, "name_refused", "the name %s would leave the output folder",
     "ファイル名 %s は出力先フォルダの外を指します"},
    {failure_reason::no_conversion_chosen, "no_conversion_chosen", "the settings choose no conversion",
     "変換の設定が選ばれていません"},
    {failure_reason::settings_too_large, "settings_too_large", "%s is larger than 1 MiB, not a settings file",
     "%s は 1 MiB を超えるため設定ファイルとして読み込みません"},
    {failure_reason::name_base_refused, "name_base_refused", "the name base %s holds \"/\" or NUL",
     "ファイル名 %s に \"/\" または NUL が含まれています"},
};

const t_reason_texts& texts_of(failure_reason reason)
{
    for (const auto& texts : reason_texts)
        if (texts.reason == reason)
            return texts;
    return reason_texts[0];
}

std::string fill_detail(const char* pattern, const std::string& detail)
{
    std::string text = pattern;
    if (auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, detail);
    return text;
}

}  // namespace

std::string failure_text(const t_failure& failure, text_language language)
{
    const t_reason_texts& texts = texts_of(failure.reason);
    std::string text = fill_detail(language == text_language::japanese ? texts.japanese : texts.english, failure.detail);
    if (failure.error_number != 0)
        text += std::string(" (") + std::strerror(failure.error_number) + ")";
    return text;
}

const char* failure_code(failure_reason reason) { return texts_of(reason).code; }

t_failure write_failure(int error_number)
{
    switch (error_number) {
    case ENOSPC:
    case EDQUOT: return make_failure(failure_reason::disk_full, {}, error_number);
    case EACCES:
    case EPERM:
    case EROFS: return make_failure(failure_reason::write_refused, {}, error_number);
    default: return make_failure(failure_reason::write_failed, {}, error_number);
    }
}

}  // namespace kelvane
