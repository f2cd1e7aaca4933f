/*
 * Turns a FIL script into one output text by cutting it at its directive lines and running the
 * segments through loaded plug-ins or network converters. ConvertFilScript parses the file and
 * ConvertSegments takes the segments in order, calling itself when a result is FIL text again.
 * Plug-ins come from m_fils, so SearchPlugins has to run before a script can name one. Network
 * answers come from m_answers; with exchanges deferred, a missing one is noted in m_pending and
 * the run returns false, after which the caller adds the answer and converts again from the start.
 */
#include "vynplayerax/FilEngine.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/CodePage.h"
#include "platform/FolderListing.h"
#include "frontend/core/FilEngine.h"
#include "frontend/core/Exception.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "vynplayerax/ControlHttpAccess.h"
#include "platform/ReadOpen.h"

namespace vynplayerax {

namespace {

const wchar_t *const kSource = L"FilEngine";
const wchar_t kDirective[] = L"//!textfilter=";
const wchar_t kNetwork[] = L"network=";
const wchar_t *const kDefaultFil = L"defaultFil";

// What follows a directive's "=": a double quote there is skipped, and the value ends before
// the next double quote or with the line (its line feed included).
std::wstring QuotedValue(const std::wstring &line, std::size_t at) {
    if (at < line.size() && line[at] == L'"')
        ++at;
    const std::size_t close = line.find(L'"', at);
    return line.substr(at, close == std::wstring::npos ? std::wstring::npos : close - at);
}

std::wstring DirectiveName(const std::wstring &line) {
    // Blanks go from the whole line, the name included: `//! textfilter = "my fil"` is tested as
    // `//!textfilter="my fil"` without its inner blank and yields `myfil`. An empty result means
    // the line is no directive, and `//!textfilter=""` counts as none too.
    std::wstring text = line;
    text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
    // The array's size includes the terminating null, which the -1 takes off.
    const std::size_t length = sizeof(kDirective) / sizeof(wchar_t) - 1;
    if (text.compare(0, length, kDirective) != 0)
        return std::wstring();
    return QuotedValue(text, text.find(L'=') + 1);
}

std::wstring NetworkAddress(const std::wstring &line) {
    // This searches the line as written, unlike DirectiveName, so blanks inside the address
    // survive, but `network=` itself must be written without any.
    const std::size_t at = line.find(kNetwork);
    if (at == std::wstring::npos)
        return std::wstring();
    return QuotedValue(line, at + sizeof(kNetwork) / sizeof(wchar_t) - 1);
}

std::wstring UpToLastSlash(const std::wstring &address) {
    // Keeps the slash: `a/b/c` gives `a/b/`, and a text without a slash gives an empty base.
    const std::size_t slash = address.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : address.substr(0, slash + 1);
}

bool Contains(const std::wstring &text, const wchar_t *part) {
    return text.find(part) != std::wstring::npos;
}

} // namespace

FilEngine::FilEngine() = default;

FilEngine::~FilEngine() = default;

bool FilEngine::SearchPlugins(const std::wstring &firstRoot, const std::wstring &secondRoot) {
    bool listed = false;
    const int counted = qorvpl::FilEngine::LoadPluginFolders(
        firstRoot, secondRoot,
        [this](const std::wstring &folder) { return LoadPluginsInFolder(folder); }, listed);
    // At most one box appears. Roots that were listed but held no folder that counts still give
    // true.
    if (!listed)
        qorvpl::ShowErrorMessage(qorvpl::STR_ERR_FIL_FIND);
    else if (counted == 0)
        qorvpl::ShowErrorMessage(qorvpl::STR_ERR_NOT_FIL);
    return listed;
}

bool FilEngine::LoadPluginsInFolder(const std::wstring &folder) {
    std::vector<qorv::platform::FolderEntry> entries;
    if (!qorvpl::FilEngine::ListDescriptions(folder, entries))
        return false;
    for (const qorv::platform::FolderEntry &entry : entries) {
        // Anything that is not a plain file, such as a folder with a matching name, is passed over
        // without costing the folder its count.
        if (entry.kind != qorv::platform::FolderEntryKind::File)
            continue;
        std::unique_ptr<qorvpl::Fil> fil(new qorvpl::Fil());
        try {
            if (fil->Load(folder + L"/" + qorv::platform::CodePage::FromUtf8(entry.name),
                          qorvpl::FilLoadRules::Control) != 0)
                return false;
        } catch (const qorvpl::Exception &caught) {
            // One foreign library in a shared plug-in folder must not keep every control from
            // opening its script: it is reported and only its folder is left out.
            qorvpl::ShowWarningMessage(L"%s", {caught.Message()});
            return false;
        }
        m_fils.push_back(std::move(fil));
    }
    return !entries.empty();
}

qorvpl::Fil *FilEngine::FindFil(const std::wstring &name) const {
    // A description without a name is selected by no script.
    if (name.empty())
        return nullptr;
    // With duplicate names the plug-in loaded first wins. The pointer belongs to m_fils and stays
    // valid while more plug-ins load, until FreeAll or the destructor.
    for (const std::unique_ptr<qorvpl::Fil> &fil : m_fils)
        if (fil->GetName() == name)
            return fil.get();
    return nullptr;
}

void FilEngine::FreeAll() {
    m_fils.clear();
}

void FilEngine::AddAnswer(const ConverterRequest &request, const ConverterAnswer &answer) {
    // Nothing is replaced here: AnswerFor takes the first match, so the earliest answer recorded
    // for an equal request stays in force.
    m_answers.emplace_back(request, answer);
}

std::vector<qorvpl::FilSegment> FilEngine::ParseFilScript(const std::wstring &path) {
    // Through the one open: a regular file only, never waited for.
    std::ifstream in;
    qorv::platform::OpenReadStream(in, qorv::platform::CodePage::ToUtf8(path), std::ios::binary);
    if (!in)
        throw qorvpl::Exception(
            kSource, __LINE__,
            qorvpl::CMessageTable::GetInstance().GetErrorText(qorvpl::STR_ERR_OPEN_FILE), {path});
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseFilText(qorv::platform::CodePage::FromUtf8(bytes));
}

std::vector<qorvpl::FilSegment> FilEngine::ParseFilText(const std::wstring &text) {
    // There is at least one segment even for an empty text. For the lines `a`,
    // `//!textfilter="x"`, `b` the first segment is defaultFil with `a`, and the second is `x`
    // with `b` and firstLine 3.
    std::vector<qorvpl::FilSegment> segments(1);
    bool first = true;
    // A byte-order mark that opens the text is no part of its first line (a directive there).
    std::size_t at = !text.empty() && text[0] == L'\xFEFF' ? 1 : 0;
    int number = 0;
    while (at < text.size()) {
        const std::size_t feed = text.find(L'\n', at);
        // The end lies past the line feed, so each line keeps its own; a last line without one
        // ends with the text.
        const std::size_t end = feed == std::wstring::npos ? text.size() : feed + 1;
        const std::wstring line = text.substr(at, end - at);
        at = end;
        ++number;
        const std::wstring name = DirectiveName(line);
        // Only the first line may fill the segment that already exists; a directive further down
        // opens a new one.
        if (first) {
            first = false;
            if (name.empty()) {
                segments.back().filterName = kDefaultFil;
                segments.back().text = line;
            } else {
                segments.back().filterName = name;
                segments.back().networkAddress = NetworkAddress(line);
                // The directive line is not part of the segment's text, which therefore starts one
                // line below it.
                segments.back().firstLine = number + 1;
            }
        } else if (!name.empty()) {
            segments.emplace_back();
            segments.back().filterName = name;
            segments.back().networkAddress = NetworkAddress(line);
            segments.back().firstLine = number + 1;
        } else {
            segments.back().text += line;
        }
    }
    return segments;
}

bool FilEngine::ConvertFilScript(const std::wstring &path, int depth, int depthLimit,
                                 std::wstring &output, std::wstring &base) {
    output.clear();
    // Forgets the request an earlier run stopped at, so PendingExchange tells about this run only.
    m_pending = ConverterRequest();
    return ConvertSegments(ParseFilScript(path), depth, depthLimit, output, base);
}

bool FilEngine::ConvertSegments(const std::vector<qorvpl::FilSegment> &segments, int depth,
                                int depthLimit, std::wstring &output, std::wstring &base) {
    for (const qorvpl::FilSegment &segment : segments) {
        std::wstring result;
        if (!ConvertSegment(segment, result, base))
            return false;
        // This test comes before the one for `//! QORV`, so a result holding both marks is
        // refused.
        if (Contains(result, L"<apescript>")) {
            qorvpl::ShowErrorMessage(qorvpl::STR_ERR_CONTROL_FIL2QORV);
            return false;
        }
        if (Contains(result, L"//! QORV")) {
            // A nested text's lines are no lines the writer wrote: only the top's are moved.
            output += depth == 0 ? qorvpl::FilEngine::ShiftFilMarks(result, segment.firstLine - 1)
                                 : result;
            continue;
        }
        // FIL text again: converted once more, in memory, within the depth limit.
        if (depth + 1 > depthLimit)
            return false;
        std::wstring nested;
        const bool converted =
            ConvertSegments(ParseFilText(result), depth + 1, depthLimit, nested, base);
        // Appended before the failure is looked at, so the output keeps what the nested run
        // managed to convert.
        output += nested;
        if (!converted)
            return false;
    }
    return true;
}

bool FilEngine::ConvertSegment(const qorvpl::FilSegment &segment, std::wstring &result,
                               std::wstring &base) {
    const std::wstring &address = segment.networkAddress;
    // An address takes precedence over the plug-ins: the filter name is then just sent along to
    // the converter and not looked up in m_fils.
    if (!address.empty()) {
        if (!ControlHttpAccess::IsConverterAddress(address)) {
            qorvpl::ShowErrorMessage(qorvpl::STR_ERR_URL);
            return false;
        }
        ConverterAnswer answer;
        // False here means the request is pending and no failure was shown; the caller tells the
        // two apart through PendingExchange.
        if (!AnswerFor(ConverterRequest{address, segment.filterName, segment.text}, answer))
            return false;
        return UseAnswer(answer, address, result, base);
    }
    qorvpl::Fil *fil = FindFil(segment.filterName);
    if (fil == nullptr) {
        qorvpl::ShowErrorMessageFormat(qorvpl::STR_ERR_CONTROL_NO_FIL, segment.filterName, L"");
        return false;
    }
    // Set before Process runs, so base names this folder even when the conversion then fails.
    base = fil->GetFolder() + L"/";
    // A plug-in's own exception is no failure of the script: it passes on.
    if (!fil->Process(segment.text, -1, -1, result)) {
        qorvpl::ShowErrorMessage(qorvpl::STR_ERR_CONTROL_FIL2QORV);
        return false;
    }
    return true;
}

bool FilEngine::AnswerFor(const ConverterRequest &request, ConverterAnswer &answer) {
    // Requests match on address, name and text together. A repeated run gets past the network
    // segments already answered this way and stops at the next unknown one, and identical segments
    // share one answer.
    for (const auto &known : m_answers) {
        if (known.first == request) {
            answer = known.second;
            return true;
        }
    }
    if (m_deferExchanges) {
        m_pending = request;
        return false;
    }
    // No cancel flag is passed, so the calling thread is held until the exchange ends.
    answer = ExchangeWithConverter(request, nullptr);
    return true;
}

bool FilEngine::UseAnswer(const ConverterAnswer &answer, const std::wstring &address,
                          std::wstring &result, std::wstring &base) {
    switch (answer.outcome) {
    case CONVERTER_CONVERTED:
        result = answer.reply;
        // Taken from the address the script named, so relative names resolve beside the converter.
        base = UpToLastSlash(address);
        return true;
    case CONVERTER_NOT_CONVERTER:
        qorvpl::ShowErrorMessage(qorvpl::STR_ERR_NO_ADDRESS);
        return false;
    case CONVERTER_REFUSED:
        qorvpl::ShowWarningMessage(L"%s", {answer.reply});
        return false;
    case CONVERTER_UNREACHABLE:
        // Goes back to UTF-8 because the exception carries narrow text. It leaves ConvertFilScript
        // as an exception, not as a false result.
        throw TransportFailure(qorv::platform::CodePage::ToUtf8(answer.reply));
    case CONVERTER_CANCELLED:
        break;
    }
    return false; // the window is going: nothing to tell
}

} // namespace vynplayerax
