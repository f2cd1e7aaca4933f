/*
 * Loads the FIL plug-ins of two roots and turns FIL text into script text through them or through
 * a network converter. Loading runs from SearchPlugins down to AddFilPlugin, which fills m_fils in
 * load order; that order decides lookups and menus. Converting starts in ConvertFilScript:
 * ParseFilScript cuts the text at its directive lines, ConvertSegment converts each piece, and a
 * result that is not yet a finished script takes the same path again, one level deeper. Plug-ins
 * must be loaded before a local conversion.
 */
#include "frontend/core/FilEngine.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "platform/CodePage.h"
#include "platform/FolderListing.h"
#include "platform/ProgramFolder.h"
#include "frontend/core/Exception.h"
#include "frontend/core/HttpAccess.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"

namespace qorvpl {

namespace {

// Matched against lines already freed of blanks, so it must hold none itself; the match is
// case-sensitive.
const wchar_t kDirective[] = L"//!textfilter=";
const wchar_t kDefaultFil[] = L"defaultFil";

bool EndsWithFil(const std::string &name) {
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    // The lambda takes an unsigned char so that bytes above 127, as in UTF-8 names, stay in the
    // range std::tolower accepts.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".fil";
}

// The line trimmed and without any blank: what directive lines are tested on.
std::wstring BlankFree(const std::wstring &line) {
    const wchar_t *space = L" \t\r\n\v\f";
    const std::size_t first = line.find_first_not_of(space);
    if (first == std::wstring::npos)
        return std::wstring();
    std::wstring text = line.substr(first, line.find_last_not_of(space) - first + 1);
    // Six kinds of white space are trimmed at the ends, but only L' ' is erased inside: a tab
    // within a directive keeps it from being recognised.
    text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
    return text;
}

// What is left of the line without blanks and directive: `//! textfilter = "My Fil"` gives
// `"MyFil"`. Text before the directive stays in front of the value.
std::wstring DirectiveValue(const std::wstring &line) {
    std::wstring text = BlankFree(line);
    const std::size_t at = text.find(kDirective);
    if (at == std::wstring::npos)
        return std::wstring();
    // sizeof counts the closing null too, hence the minus one: 14 characters are erased.
    text.erase(at, sizeof(kDirective) / sizeof(wchar_t) - 1);
    return text;
}

// The schemes that are URLs wherever one is recognised.
bool IsUrl(const std::wstring &text) {
    for (const wchar_t *scheme : {L"http://", L"https://", L"ftp://"}) {
        const std::size_t length = std::wcslen(scheme);
        if (text.size() <= length)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < length && same; ++i)
            same = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[i]))) == scheme[i];
        if (same)
            return true;
    }
    return false;
}

std::wstring CaughtText(const qorv::QorvException &caught) {
    return caught.GetMessage() != nullptr ? qorv::platform::CodePage::FromUtf8(caught.GetMessage())
                                          : std::wstring();
}

} // namespace

FilEngine::FilEngine() = default;

FilEngine::~FilEngine() = default;

bool FilEngine::SearchPlugins(const std::wstring &userRoot) {
    return SearchPluginsIn(
        qorv::platform::CodePage::FromUtf8(qorv::platform::ProgramFolder::Path()), userRoot);
}

// True once either filter folder could be listed, even with nothing in it. The count covers
// folders with a *.fil entry, not plug-ins that loaded, so a folder whose only description fails
// still keeps the second box away.
bool FilEngine::SearchPluginsIn(const std::wstring &firstRoot, const std::wstring &userRoot) {
    bool found = false;
    const int count = LoadPluginFolders(
        firstRoot, userRoot,
        [this](const std::wstring &folder) { return LoadPluginsInFolder(folder); }, found);
    // Each line is in the log before its box waits for an answer.
    const std::string first = qorv::platform::CodePage::ToUtf8(firstRoot) + "/plugins/filter";
    const std::string second =
        userRoot.empty() ? first : qorv::platform::CodePage::ToUtf8(userRoot) + "/plugins/filter";
    if (!found) {
        qorv::Log(__FILE__, __LINE__)(3,
                                      "qorvpl: No staging can be looked for: neither '%s' nor "
                                      "'%s' can be listed.",
                                      first.c_str(), second.c_str());
        ShowErrorMessage(STR_ERR_FIL_FIND);
        return false;
    }
    if (count == 0) {
        qorv::Log(__FILE__, __LINE__)(3,
                                      "qorvpl: No staging is installed: neither '%s' nor '%s' "
                                      "holds one.",
                                      first.c_str(), second.c_str());
        ShowErrorMessage(STR_ERR_NOT_FIL);
    }
    return true;
}

int FilEngine::LoadPluginFolders(const std::wstring &firstRoot, const std::wstring &secondRoot,
                                 const std::function<bool(const std::wstring &)> &load,
                                 bool &listed) {
    listed = false;
    int count = 0;
    for (const std::wstring &root : {firstRoot, secondRoot}) {
        if (root.empty())
            continue;
        const std::string filter = qorv::platform::CodePage::ToUtf8(root) + "/plugins/filter";
        std::vector<qorv::platform::FolderEntry> entries;
        if (!qorv::platform::ListFolder(filter, entries))
            continue;
        listed = true;
        for (const qorv::platform::FolderEntry &entry : entries) {
            // Linked folders are not followed: a link may lead anywhere.
            if (entry.kind != qorv::platform::FolderEntryKind::Folder)
                continue;
            if (load(qorv::platform::CodePage::FromUtf8(filter + "/" + entry.name)))
                ++count;
        }
    }
    return count;
}

bool FilEngine::ListDescriptions(const std::wstring &folder,
                                 std::vector<qorv::platform::FolderEntry> &entries) {
    entries.clear();
    std::vector<qorv::platform::FolderEntry> all;
    if (!qorv::platform::ListFolder(qorv::platform::CodePage::ToUtf8(folder), all))
        return false;
    for (qorv::platform::FolderEntry &entry : all)
        if (EndsWithFil(entry.name))
            entries.push_back(std::move(entry));
    return true;
}

// Tells whether the folder has a *.fil entry at all. What AddFilPlugin returns is not looked at,
// so a plug-in that fails does not stop those after it.
bool FilEngine::LoadPluginsInFolder(const std::wstring &folder) {
    std::vector<qorv::platform::FolderEntry> entries;
    if (!ListDescriptions(folder, entries))
        return false;
    for (const qorv::platform::FolderEntry &entry : entries) {
        if (entry.kind == qorv::platform::FolderEntryKind::Folder ||
            entry.kind == qorv::platform::FolderEntryKind::LinkedFolder)
            continue;
        AddFilPlugin(folder + L"/" + qorv::platform::CodePage::FromUtf8(entry.name));
    }
    return !entries.empty();
}

bool FilEngine::AddFilPlugin(const std::wstring &path) {
    std::unique_ptr<Fil> fil(new Fil());
    // Load gives 0 on success. Otherwise the unique_ptr destroys the plug-in on return, and a
    // failure without a notice is silent here.
    if (fil->Load(path) != 0) {
        if (!fil->Notice().empty()) {
            if (m_noticeHandler)
                m_noticeHandler(fil->Notice());
            else
                ShowWarningText(fil->Notice());
        }
        return false;
    }
    m_fils.push_back(std::move(fil));
    return true;
}

void FilEngine::Notice(const std::wstring &text) const {
    if (m_noticeHandler)
        m_noticeHandler(text);
    else
        ShowWarningText(text);
}

void FilEngine::TellStagingNotFound(const FilSegment &segment, bool unquoted, bool byDefault) {
    // A text without a directive line names the default staging by having none.
    const std::string name = qorv::platform::CodePage::ToUtf8(
        segment.hasDirective != 0 ? segment.filterValue : segment.filterName);
    const char *const outcome = byDefault ? "the default staging converts the text"
                                          : "the text does not play: the default staging is "
                                            "not there either";
    if (unquoted)
        qorv::Log(__FILE__, __LINE__)(3,
                                      "qorvpl: The staging %s that the FIL text names stands "
                                      "without double quotes; %s.",
                                      name.c_str(), outcome);
    else
        qorv::Log(__FILE__, __LINE__)(3,
                                      "qorvpl: The staging '%s' that the FIL text names is not "
                                      "there; %s.",
                                      name.c_str(), outcome);
}

void FilEngine::SetNoticeHandler(std::function<void(const std::wstring &)> handler) {
    m_noticeHandler = std::move(handler);
}

// Names are compared exactly, case included, and the first match in load order wins, so the first
// root goes before the user's. The engine keeps ownership: the pointer survives further loading,
// since m_fils holds unique_ptrs, but not FreeAll.
Fil *FilEngine::FindFil(const std::wstring &name) const {
    // A plug-in without a name is selectable by no script (an empty text has no name either).
    if (name.empty())
        return nullptr;
    for (const std::unique_ptr<Fil> &fil : m_fils)
        if (fil->GetName() == name)
            return fil.get();
    return nullptr;
}

std::vector<FilDescriptionRecord> FilEngine::GetMenuDescriptions() const {
    std::vector<FilDescriptionRecord> records;
    for (const std::unique_ptr<Fil> &fil : m_fils)
        if (fil->GetDescription().OnMenu != 0)
            records.push_back(fil->GetDescription());
    return records;
}

void FilEngine::FreeAll() {
    m_fils.clear();
}

// One line-end character is consumed per call: "a\r\nb" gives "a", an empty line, then "b". False
// ends the caller's loop, so a last empty line is dropped: "a\n\n" yields only "a".
bool FilEngine::SplitFirstLine(const std::wstring &text, std::wstring &line, std::wstring &rest) {
    const std::size_t end = text.find_first_of(L"\r\n");
    if (end == std::wstring::npos) {
        line = text;
        rest.clear();
    } else {
        line = text.substr(0, end);
        rest = text.substr(end + 1);
    }
    return !line.empty() || !rest.empty();
}

bool FilEngine::IsDirectiveLine(const std::wstring &line) {
    return BlankFree(line).find(kDirective) != std::wstring::npos;
}

std::wstring FilEngine::GetQuotedFilterName(const std::wstring &line) {
    const std::wstring value = DirectiveValue(line);
    // Quote, one character, quote is the shortest valid form. `"A"` closes at index 2 and gives
    // `A`; `""x` closes at index 1 and gives the tab.
    if (value.size() >= 3 && value[0] == L'"') {
        const std::size_t close = value.find(L'"', 1);
        if (close != std::wstring::npos && close > 1)
            return value.substr(1, close - 1);
    }
    return L"\t";
}

// Dropping the quotes lets ConvertSegment look up a badly quoted name, and so tell a quoting
// mistake from a plug-in that is not there.
std::wstring FilEngine::GetFilterValue(const std::wstring &line) {
    std::wstring value = DirectiveValue(line);
    value.erase(std::remove_if(value.begin(), value.end(),
                               [](wchar_t c) { return c == L'"' || c == L'\''; }),
                value.end());
    return value;
}

std::wstring FilEngine::GetNetworkAddress(const std::wstring &line) {
    const std::wstring key = L"network=";
    const std::size_t at = line.find(key);
    if (at == std::wstring::npos)
        return std::wstring();
    std::wstring address;
    int quotes = 0;
    for (std::size_t i = at + key.size(); i < line.size(); ++i) {
        if (line[i] == L'"') {
            if (++quotes == 2)
                break;
            continue;
        }
        address += line[i];
    }
    return address;
}

// Works line by line and copies whatever is not a numbered mark unchanged. With `lines` 3, `
// //@fil 12 x` becomes `  //@fil 15 x`, indentation and tail included.
std::wstring FilEngine::ShiftFilMarks(const std::wstring &script, int lines) {
    if (lines == 0)
        return script;
    const std::wstring mark = L"//@fil ";
    std::wstring shifted;
    shifted.reserve(script.size() + 64);
    std::size_t at = 0;
    while (at < script.size()) {
        const std::size_t feed = script.find(L'\n', at);
        const std::size_t end = feed == std::wstring::npos ? script.size() : feed + 1;
        // When only blanks are left, `start` is npos and `digits` wraps around; start < end then
        // fails before either is used to read.
        const std::size_t start = script.find_first_not_of(L" \t", at);
        const std::size_t digits = start + mark.size();
        std::size_t stop = digits;
        if (start < end && script.compare(start, mark.size(), mark) == 0) {
            // Nine digits at most keep the value within a 32-bit long, so std::stol cannot throw
            // for range. A longer number stops in front of a digit, fails the test below and is
            // left as it stands.
            while (stop < end && stop - digits < 9 && script[stop] >= L'0' && script[stop] <= L'9')
                ++stop;
        }
        // A number that ends the mark or comes before a blank; 0 marks lines of no FIL line.
        const bool numbered = stop > digits && (stop == end || script[stop] == L' ' ||
                                                script[stop] == L'\r' || script[stop] == L'\n');
        const long number = numbered ? std::stol(script.substr(digits, stop - digits)) : 0;
        if (number > 0) {
            shifted.append(script, at, digits - at);
            shifted += std::to_wstring(number + lines);
            shifted.append(script, stop, end - stop);
        } else {
            shifted.append(script, at, end - at);
        }
        at = end;
    }
    return shifted;
}

// Gives at least one segment, even for an empty text. The three lines `a`, `//!textfilter="X"`,
// `b` give "a\n" for defaultFil with firstLine 1 and "b\n" for X with firstLine 3.
std::vector<FilSegment> FilEngine::ParseFilScript(const std::wstring &text) {
    std::vector<FilSegment> segments(1);
    // A byte-order mark that opens the text is no part of its first line (a directive there).
    std::wstring rest = text.compare(0, 1, L"\xFEFF") == 0 ? text.substr(1) : text;
    std::wstring line;
    bool first = true;
    int number = 0;
    while (SplitFirstLine(std::wstring(rest), line, rest)) {
        ++number;
        if (IsDirectiveLine(line)) {
            // A directive on the very first line fills the segment that already exists; later ones
            // open their own. So only the first segment can lack a directive.
            if (!first)
                segments.emplace_back();
            FilSegment &segment = segments.back();
            // `number` counts from 1 and is now the directive line, whose text is not kept, so the
            // segment's lines begin one further.
            segment.firstLine = number + 1;
            segment.filterName = GetQuotedFilterName(line);
            segment.filterValue = GetFilterValue(line);
            segment.networkAddress = GetNetworkAddress(line);
            segment.hasDirective = 1;
        } else {
            if (first)
                segments.back().filterName = kDefaultFil;
            segments.back().text += line + L"\n";
        }
        first = false;
    }
    return segments;
}

// Converts one segment, over the network when its directive has an address, by a local plug-in
// otherwise. When it returns false the user has already been shown a box. The ranges are
// references, so a change made here is seen by the segments that follow.
bool FilEngine::ConvertSegment(const FilSegment &segment, int &rangeStart, int &rangeEnd,
                               bool quiet, std::wstring &result,
                               std::vector<std::wstring> &folders) {
    if (!segment.networkAddress.empty()) {
        const std::wstring &address = segment.networkAddress;
        if (!IsUrl(address)) {
            ShowErrorMessage(STR_ERR_URL);
            return false;
        }
        CHttpAccess http;
        try {
            if (!http.CheckConverter(address)) {
                ShowErrorMessage(STR_ERR_URL);
                return false;
            }
        } catch (const Exception &) {
            ShowErrorMessage(STR_ERR_URL);
            return false;
        }
        std::wstring reply;
        // A post that could not be sent shows the transport's text; it is never converted.
        if (!http.PostForm(reply, segment.filterName, address, segment.text)) {
            ShowWarningText(reply);
            return false;
        }
        result = reply;
        const std::size_t slash = address.rfind(L'/');
        folders.push_back(slash == std::wstring::npos ? std::wstring()
                                                      : address.substr(0, slash + 1));
        return true;
    }

    Fil *fil = FindFil(segment.filterName);
    if (fil == nullptr) {
        // Looked up only to choose the message: even when the unquoted value matches a plug-in,
        // the default one converts the segment.
        const bool unquoted = FindFil(segment.filterValue) != nullptr;
        fil = FindFil(kDefaultFil);
        // A quiet conversion (the one that only readies an opened text) tells only a failure.
        if (!quiet || fil == nullptr)
            TellStagingNotFound(segment, unquoted, fil != nullptr);
        if (fil == nullptr) {
            ShowErrorMessage(unquoted ? STR_ERR_NOT_FIL4 : STR_ERR_NOT_FIL2);
            return false;
        }
        // The text plays with the default staging: the box waits beside the show, as a
        // staging left out is told, instead of holding the curtain until it is answered.
        if (!quiet)
            Notice(CMessageTable::GetInstance().GetErrorText(unquoted ? STR_ERR_NOT_FIL5
                                                                      : STR_ERR_NOT_FIL3));
    }
    folders.push_back(fil->GetFolder() + L"/");
    if (segment.hasDirective == 0) {
        // Only the first segment can come here, so the ranges are moved on at most once per text;
        // -1 stands for no position and is left.
        if (rangeStart != -1)
            ++rangeStart;
        if (rangeEnd != -1)
            ++rangeEnd;
    }
    try {
        if (!fil->Process(segment.text, rangeStart, rangeEnd, result)) {
            ShowErrorMessage(STR_ERR_FIL2QORV);
            return false;
        }
    } catch (const qorv::QorvException &caught) {
        // A staging the plug-in cannot read must not end the program.
        ShowWarningText(CaughtText(caught));
        return false;
    }
    return true;
}

// A result with "//! QORV" is finished and joined to the output, an empty one is skipped, and
// other text counts as FIL again and is converted one level deeper. On false, `output` may hold
// the parts done so far; `folders` also collects entries from nested levels.
bool FilEngine::ConvertFilScript(const std::wstring &text, int depth, int depthLimit,
                                 int rangeStart, int rangeEnd, bool quiet, std::wstring &output,
                                 std::vector<std::wstring> &folders) {
    output.clear();
    const std::vector<FilSegment> segments = ParseFilScript(text);
    for (const FilSegment &segment : segments) {
        std::wstring result;
        if (!ConvertSegment(segment, rangeStart, rangeEnd, quiet, result, folders))
            return false;
        if (result.find(L"<apescript>") != std::wstring::npos) {
            ShowErrorMessage(STR_ERR_FIL2QORV);
            return false;
        }
        if (result.find(L"//! QORV") != std::wstring::npos) {
            // A nested text's lines are no lines the writer wrote: only the top's are moved.
            output += depth == 0 ? ShiftFilMarks(result, segment.firstLine - 1) : result;
            continue;
        }
        // Nothing came back (a segment without lines is never handed to the plug-in): there is
        // nothing to convert again, and converting "" would only loop to the depth limit.
        if (result.empty())
            continue;
        // Ends the recursion when a converter keeps giving back FIL text. With depthLimit 2,
        // depths 1 and 2 are still converted; a result that needs depth 3 fails, without a box
        // from here.
        if (depth + 1 > depthLimit)
            return false;
        std::wstring nested;
        if (!ConvertFilScript(result, depth + 1, depthLimit, -1, -1, quiet, nested, folders))
            return false;
        output += nested;
    }
    return true;
}

} // namespace qorvpl
