/*
 * Keeps a short list of web addresses in step with a text file and judges whether a typed text may
 * join it. Load fills the list from the file; Accept checks the text, builds the new list from the
 * one in memory, writes it, and only then adopts it. Accept does not read the file again, so Load
 * has to come first or the older addresses are lost from the file.
 */
#include "qorvpl/core/UrlHistory.h"

#include <cerrno>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/OwnFile.h"
#include "platform/ReadOpen.h"

namespace qorvpl {

namespace cp = qorv::platform;

namespace {

// Schemes a URL may name.
const wchar_t *const kKnownSchemes[] = {L"http", L"https",  L"ftp",    L"file", L"mailto",  L"news",
                                        L"nntp", L"telnet", L"gopher", L"wais", L"prospero"};

// Each line is judged by itself, so one file may mix both encodings; plain ASCII is valid UTF-8
// and takes that branch.
std::wstring DecodeLine(const std::string &bytes) {
    std::wstring wide;
    cp::CodePage::ToWide(cp::CodePage::IsValidUtf8(bytes) ? cp::CodePage::kUtf8
                                                          : cp::CodePage::kShiftJis,
                         bytes.data(), bytes.size(), wide);
    return wide;
}

bool BeginsWithHttp(const std::wstring &text) {
    return text.compare(0, 4, L"http") == 0;
}

} // namespace

bool IsUrl(const std::wstring &text) {
    const std::size_t colon = text.find(L':');
    if (colon == std::wstring::npos || colon == 0)
        return false;
    const auto letter = [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    };
    if (!letter(text[0]))
        return false;
    std::wstring scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const wchar_t c = text[i];
        if (!letter(c) && !(c >= L'0' && c <= L'9') && c != L'+' && c != L'.' && c != L'-')
            return false;
        scheme += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    }
    // The scheme is in lower case by now, as the list is. Nothing after the colon is looked at, so
    // "http:" alone passes, while "C:/a" fails because "c" is not in the list.
    for (const wchar_t *known : kKnownSchemes)
        if (scheme == known)
            return true;
    return false;
}

UrlHistory::UrlHistory(const std::string &path) : m_path(path) {}

void UrlHistory::Load() {
    m_entries.clear();
    // Through the one open: a regular file only, never waited for.
    std::ifstream in;
    qorv::platform::OpenReadStream(in, m_path, std::ios::binary);
    if (!in)
        return;
    std::string line;
    std::size_t read = 0;
    while (std::getline(in, line)) {
        ++read;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::wstring text = DecodeLine(line);
        if (text.empty() || !BeginsWithHttp(text))
            continue;
        m_entries.push_back(text);
        if (read >= kLimit)
            break;
    }
}

UrlHistory::Result UrlHistory::Accept(const std::wstring &text, int picked) {
    if (!BeginsWithHttp(text) || !IsUrl(text))
        return Result::NotAUrl;
    std::vector<std::wstring> lines;
    if (picked < 0)
        lines.push_back(text);
    // With ten entries, a typed text takes the first place and the tenth entry drops out.
    // Duplicates are not removed, so retyping a listed address stores it twice.
    for (const std::wstring &entry : m_entries) {
        if (lines.size() >= kLimit)
            break;
        lines.push_back(entry);
    }
    std::string bytes;
    for (const std::wstring &line : lines) {
        std::string utf8;
        cp::CodePage::FromWide(cp::CodePage::kUtf8, line.data(), line.size(), utf8);
        bytes += utf8 + "\r\n";
    }
    // A new file renamed over the old: a failure part-way keeps the old history, and a link at
    // the name is not written through. The addresses a user opened are theirs alone.
    std::string error;
    if (!cp::ReplaceOwnFile(m_path, bytes, 0600, error))
        return Result::CannotWrite;
    m_entries = lines;
    return Result::Accepted;
}

} // namespace qorvpl
