/*
 * Puts the English reason for a file failure into Japanese by an exact lookup in one table, which
 * both functions scan. One takes a whole "PATH: reason" text and is told the language by its
 * caller; the other takes a bare UTF-8 reason and asks the configuration. A reason the table lacks
 * comes back in English.
 */
#include "frontend/core/LogProblem.h"

#include "platform/CodePage.h"
#include "player/ConfiguredDriver.h"

namespace qorvpl {

namespace {

// The reasons the engine's own file checks give, and the system's for what befalls a log
// (the C library's English texts).
const struct {
    // Compared whole and with case, so an entry must repeat the source's wording exactly.
    const wchar_t *english;
    const wchar_t *japanese;
} kReasons[] = {
    {L"it is a symbolic link", L"シンボリックリンクです"},
    {L"it is a folder", L"フォルダーです"},
    {L"it is not a folder", L"フォルダーではありません"},
    {L"it is not a regular file", L"通常のファイルではありません"},
    {L"it belongs to another user", L"ほかのユーザーのものです"},
    {L"it has another name linked to it", L"ほかの名前もリンクされています"},
    {L"other users may enter it", L"ほかのユーザーも入れるフォルダーです"},
    {L"No space left on device", L"ディスクに空きがありません"},
    {L"Disk quota exceeded", L"ディスクの割り当てを超えました"},
    {L"Permission denied", L"書き込む権限がありません"},
    {L"No such file or directory", L"フォルダーがありません"},
    {L"Read-only file system", L"読み取り専用のファイルシステムです"},
    {L"Is a directory", L"フォルダーです"},
    {L"Input/output error", L"入出力エラーです"},
    {L"Too many levels of symbolic links", L"シンボリックリンクです"},
    {L"Not a directory", L"フォルダーではありません"},
    {L"Operation not permitted", L"書き込む権限がありません"},
};

} // namespace

std::wstring LogProblemText(const std::wstring &problem, bool english) {
    // The path may hold ": " too; the reason never does.
    const std::size_t colon = problem.rfind(L": ");
    if (english || colon == std::wstring::npos) {
        return problem;
    }
    // In "/tmp/a: b.log: Is a directory" the last ": " stands before "Is", so the reason is "Is a
    // directory" and the path keeps its own colon.
    const std::wstring reason = problem.substr(colon + 2);
    for (const auto &row : kReasons) {
        if (reason == row.english) {
            return problem.substr(0, colon + 2) + row.japanese;
        }
    }
    return problem;
}

std::wstring ReasonText(const std::string &reason) {
    const std::wstring wide = qorv::platform::CodePage::FromUtf8(reason);
    if (qorv::ConfiguredLanguageIsEnglish())
        return wide;
    for (const auto &row : kReasons)
        if (wide == row.english)
            return row.japanese;
    return wide;
}

} // namespace qorvpl
