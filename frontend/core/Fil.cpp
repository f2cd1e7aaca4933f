#include "frontend/core/Fil.h"

#include <algorithm>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/DynamicLibrary.h"
#include "platform/FileQueries.h"
#include "frontend/core/Exception.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/TextFormat.h"
#include "frontend/core/xml/QorvplXml.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "player/ConfiguredDriver.h"
#include "platform/ReadOpen.h"

namespace qorvpl {

// Why a staging's library was refused: the log's words, and the box's in both languages.
struct FilRefusal {
    const char *logged;
    const wchar_t *english;
    const wchar_t *japanese;
};

namespace {

std::string Utf8(const std::wstring &text) {
    std::string bytes;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, text.data(), text.size(),
                                       bytes);
    return bytes;
}

std::wstring ToForwardSlashes(std::wstring text) {
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return text;
}

//! The path in double quotes, "%", the quote and line ends written "%XX" as the parser reads them.
std::wstring QuotedPath(const std::wstring &path) {
    std::wstring quoted = L"\"";
    for (const wchar_t c : path) {
        if (c == L'%' || c == L'"' || c == L'\n' || c == L'\r') {
            static const wchar_t kHex[] = L"0123456789ABCDEF";
            quoted += {L'%', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
        } else {
            quoted += c;
        }
    }
    return quoted + L"\"";
}

const FilRefusal kMissing = {
    "is not there",
    L"It failed in loading [%s]: there is no such file. A staging's folder holds its "
    L"description and the converter library that its <engine> names; copy %s there beside it.",
    L"「%s」の読み込みに失敗しました: "
    L"ファイルがありません。演出のフォルダには、その説明ファイルと、"
    L"<engine> に書かれた変換ライブラリを置きます。%s をその横にコピーしてください。"};
const FilRefusal kUnloadable = {"cannot be loaded", L"It failed in loading [%s].",
                                L"「%s」の読み込みに失敗しました。"};
const FilRefusal kNoEntry = {"has no fil_process", L"[%s]:The GetProcAddress function failed. ",
                             L"「%s」には変換の入口 fil_process がありません。"};

// Text as the engine's log writes it: in Shift-JIS, as the engine writes its own paths.
std::string LogText(const std::wstring &text) {
    std::string bytes;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kShiftJis, text.data(),
                                       text.size(), bytes);
    return bytes;
}

} // namespace

void Fil::TellRefused(const std::wstring &path, const FilRefusal &refusal) {
    // The log line is written at once; the box is the notice handler's to show, so that a
    // program can show it without holding back the show it is about to play.
    qorv::Log(__FILE__, __LINE__)(3,
                                  "qorvpl: The staging '%s' is left out: its converter library "
                                  "'%s' %s.",
                                  LogText(path).c_str(), LogText(m_libraryPath).c_str(),
                                  refusal.logged);
    m_notice = FormatText(qorv::ConfiguredLanguageIsEnglish() ? refusal.english : refusal.japanese,
                          {m_libraryPath, m_description.engine}, kBoxTextMax);
}

void TellStagingFile(std::wstring &script, const std::wstring &path, int stagingLine) {
    if (stagingLine <= 0)
        return;
    // The converter counts lines in the staging markup it was handed, "<staging" on line 1.
    // Each kind of note has its own words; the file's line and name go into each.
    const std::wstring kinds[] = {L"staging", L"castlimit", L"stagingleft", L"stagingtwice",
                                  L"stagingcasts"};
    const std::wstring mark = L"//@fil 0 ";
    const std::wstring quoted = QuotedPath(path);
    for (std::size_t at = 0; at < script.size();
         at = std::min(script.find(L'\n', at), script.size()) + 1) {
        if (script.compare(at, mark.size(), mark) != 0)
            continue;
        for (const std::wstring &kind : kinds) {
            const std::size_t digits = at + mark.size() + kind.size() + 1;
            if (script.compare(at + mark.size(), kind.size() + 1, kind + L" ") != 0)
                continue;
            const std::size_t blank = script.find_first_not_of(L"0123456789", digits);
            if (blank == std::wstring::npos || script[blank] != L' ' || blank == digits ||
                blank - digits > 9)
                break;
            const long line = std::wcstol(script.c_str() + digits, nullptr, 10);
            const std::wstring told = mark + kind + L"file " +
                                      std::to_wstring(stagingLine + std::max(line, 1L) - 1) + L" " +
                                      quoted + L" ";
            script.replace(at, blank + 1 - at, told);
            break;
        }
    }
}

Fil::Fil() = default;

Fil::~Fil() {
    if (m_library != nullptr)
        qorv::platform::DynamicLibrary::Close(m_library);
}

int Fil::ReadDescription(const std::wstring &path) {
    // Whatever the reading meets (a document the reader refuses or cannot read, a shortage of
    // memory), the description is told by its line and left out, and the program goes on.
    qorv::XmlRefusal refusal;
    int read = -1;
    try {
        read = ReadDescriptionFile(path, refusal);
    } catch (const std::bad_alloc &) {
        refusal.line = 1;
        refusal.why = "needs more memory than there is";
    } catch (const std::exception &caught) {
        refusal.line = 1;
        refusal.why = std::string("cannot be read (") + caught.what() + ")";
    }
    if (refusal.Refused()) {
        qorv::Log(__FILE__, __LINE__)(3, "qorvpl: The staging is left out: %s",
                                      qorv::XmlRefusalLine(LogText(path), refusal).c_str());
        return -1;
    }
    return read;
}

int Fil::ReadDescriptionFile(const std::wstring &path, qorv::XmlRefusal &refusal) {
    // Through the one open: a regular file only, never waited for; a FIFO, a device or a
    // folder is told as what it is.
    std::ifstream in;
    qorv::platform::ReadRefusal why = qorv::platform::ReadRefusal::None;
    if (!qorv::platform::OpenReadStream(in, Utf8(path), std::ios::binary | std::ios::ate, &why)) {
        if (why != qorv::platform::ReadRefusal::Missing)
            refusal.why = std::string("is ") + qorv::platform::RefusalText(why);
        return -1;
    }
    // The size is asked before a byte is read.
    const std::streamoff size = in.tellg();
    refusal = qorv::CheckXmlDocumentSize(size > 0 ? static_cast<std::size_t>(size) : 0,
                                         kDescriptionBounds);
    if (refusal.Refused())
        return -1;
    in.seekg(0);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return -1;

    // The XML work is the XML module's, beside the engine.
    const QorvplXml *xml = LoadQorvplXml();
    if (xml == nullptr)
        return -1;
    m_description.path = path;
    return xml->readFilDescription(bytes, m_description, refusal);
}

int Fil::Load(const std::wstring &path, FilLoadRules rules) {
    m_notice.clear();
    if (ReadDescription(path) == -1)
        return -1;
    const std::wstring forward = ToForwardSlashes(path);
    const std::size_t slash = forward.rfind(L'/');
    m_description.folder = slash == std::wstring::npos ? std::wstring() : forward.substr(0, slash);

    std::wstring library = m_description.folder + L"/" + ToForwardSlashes(m_description.engine);
    const std::size_t nameAt = library.rfind(L'/');
    if (library.find(L'.', nameAt == std::wstring::npos ? 0 : nameAt) == std::wstring::npos)
        library += L".so";
    m_libraryPath = library;

    // A library that cannot be loaded costs only its own plug-in; the search goes on.
    void *handle = qorv::platform::DynamicLibrary::Open(Utf8(library));
    if (handle == nullptr) {
        if (rules == FilLoadRules::Control)
            throw Exception(L"Fil", __LINE__, L"「%s」の読み込みに失敗しました。", {library});
        // The usual slip: a description copied to a folder of its own without its library.
        TellRefused(path, qorv::platform::PathExists(Utf8(library)) ? kUnloadable : kMissing);
        return -1;
    }
    const auto converter = reinterpret_cast<FilProcessFunction>(
        qorv::platform::DynamicLibrary::Symbol(handle, "fil_process"));
    if (converter == nullptr) {
        qorv::platform::DynamicLibrary::Close(handle);
        if (rules == FilLoadRules::Program)
            TellRefused(path, kNoEntry);
        return -1;
    }
    if (m_library != nullptr)
        qorv::platform::DynamicLibrary::Close(m_library);
    m_library = handle;
    m_converter = converter;
    return 0;
}

int Fil::Convert(const std::wstring &text, int rangeStart, int rangeEnd,
                 const std::wstring &staging, wchar_t *output, std::size_t outputSize) {
    if (text.empty() || text.front() == L'\0')
        return 0;
    // Anything else a plug-in throws leaves it as the engine's exception, as from the engine's
    // own binding.
    QORV_TRY
    return static_cast<int>(
        m_converter(text.c_str(), rangeStart, rangeEnd, &staging, output, outputSize));
    QORV_CATCH("Fil::Convert")
}

bool Fil::Process(const std::wstring &text, int rangeStart, int rangeEnd, std::wstring &result) {
    result.clear();
    if (m_converter == nullptr) {
        result = m_output.c_str();
        return true;
    }
    const std::wstring staging = m_description.staging;
    const int size = Convert(text, rangeStart, rangeEnd, staging, nullptr, 0);
    if (size <= 0) {
        m_output.assign(1, L'\0');
        return true;
    }
    m_output.assign(static_cast<std::size_t>(size), L'\0');
    const int written = Convert(text, rangeStart, rangeEnd, staging, &m_output[0], m_output.size());
    // The plug-in seeds its choices from the clock: a second text that would not fit the
    // first one's size (or none at all) is a failure, never a read past what was written.
    if (written < 0 || written >= size || (written == 0 && size > 1))
        return false;
    const std::size_t length =
        std::min(static_cast<std::size_t>(written), std::wstring(m_output.c_str()).size());
    result.assign(m_output.data(), length);
    TellStagingFile(result, m_description.path, m_description.stagingLine);
    return true;
}

} // namespace qorvpl
