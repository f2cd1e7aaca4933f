#include "entry/InitializationBlock.h"

#include <algorithm>
#include <string>

#include "directions/DirectionForms.h"
#include "entry/ConversionState.h"
#include "entry/FilText.h"
#include "entry/KeywordTable.h"
#include "entry/TalkLines.h"

namespace plover {

namespace {

const std::size_t npos = std::wstring::npos;
const wchar_t *const kSkipscript = L"skipscript";
const wchar_t *const kStartMarker = L"//! initializeStart\n";
const wchar_t *const kEndMarker = L"//! initializeEnd\n";
const wchar_t *const kSkipOffLine = L"skipscript( switch=off )\n";

//! Reads a statement ahead from a position without changing the text.
class Scanner {
public:
    //! Blanks are space, tab and the characters of `blanks`; with `onlyGivenBlanks`, only the
    //! characters of `blanks`.
    Scanner(const std::wstring &text, std::size_t at, const std::wstring &blanks,
            bool onlyGivenBlanks = false)
        : text_(text), at_(at), blanks_(blanks), onlyGiven_(onlyGivenBlanks) {}

    bool IsBlank(wchar_t c) const {
        if (!onlyGiven_ && (c == L' ' || c == L'\t')) {
            return true;
        }
        return blanks_.find(c) != npos;
    }
    void SkipBlanks() {
        while (at_ < text_.size() && IsBlank(text_[at_])) {
            ++at_;
        }
    }
    //! Skips blanks, then takes `word` when it stands there.
    bool Take(const std::wstring &word) {
        SkipBlanks();
        if (!HasWordAt(text_, word, at_)) {
            return false;
        }
        at_ += word.size();
        return true;
    }
    //! The text up to the next ")", trimmed of blanks; false when there is no ")". Leaves the
    //! scanner on the ")".
    bool TakeValue(std::wstring &value) {
        const std::size_t close = text_.find(L')', at_);
        if (close == npos) {
            return false;
        }
        std::size_t begin = at_;
        std::size_t end = close;
        while (begin < end && IsBlank(text_[begin])) {
            ++begin;
        }
        while (end > begin && IsBlank(text_[end - 1])) {
            --end;
        }
        value = text_.substr(begin, end - begin);
        at_ = close;
        return true;
    }
    //! ")", optional blanks and a line feed.
    bool TakeLineEnd() {
        if (!Take(L")")) {
            return false;
        }
        SkipBlanks();
        return at_ < text_.size() && text_[at_] == L'\n';
    }
    std::size_t At() const { return at_; }
    void MoveTo(std::size_t at) { at_ = at; }

private:
    const std::wstring &text_;
    std::size_t at_;
    const std::wstring &blanks_;
    bool onlyGiven_;
};

bool atLineStart(const std::wstring &text, std::size_t p) {
    return p == 0 || text[p - 1] == L'\n';
}

//! The skipscript line with the value at p, if there is one.
bool isSkipscriptSwitchAt(const KeywordTable &keywords, const std::wstring &text, std::size_t p,
                          const std::wstring &value) {
    if (!atLineStart(text, p) || !HasWordAt(text, kSkipscript, p)) {
        return false;
    }
    Scanner scan(text, p + 10, keywords.Get(KeywordId::space));
    return scan.Take(L"(") && scan.Take(L"switch") && scan.Take(L"=") && scan.Take(value) &&
           scan.Take(L")");
}

//! The last "skipscript" of the text that begins a line; npos for none.
std::size_t lastSkipscriptLine(const std::wstring &text) {
    std::size_t p = text.rfind(kSkipscript);
    while (p != npos && !atLineStart(text, p)) {
        p = p == 0 ? npos : text.rfind(kSkipscript, p - 1);
    }
    return p;
}

//! Reads the statement that begins at p (on the word `head`), calling `read` to take the part
//! between "(" and the value. Returns where the scan stopped; sets `value` when the statement
//! is complete.
template <class ReadMiddle>
std::size_t readSwitchStatement(const KeywordTable &keywords, const std::wstring &text,
                                std::size_t p, const std::wstring &head,
                                const std::wstring &command, ReadMiddle readMiddle,
                                std::wstring &value, bool &complete) {
    complete = false;
    Scanner scan(text, p + head.size(), keywords.Get(KeywordId::space));
    if (!scan.Take(L":") || !scan.Take(command) || !scan.Take(L"(") || !readMiddle(scan) ||
        !scan.Take(L"switch") || !scan.Take(L"=") || !scan.TakeValue(value) ||
        !scan.TakeLineEnd()) {
        return scan.At();
    }
    complete = true;
    return scan.At();
}

//! The lighting text that the FIL text chose before its body.
std::wstring initialLightingText(ConversionState &state) {
    switch (getInitialLighting(state)) {
    case 0:
        return state.sceneText(L"daylight");
    case 1:
        return state.sceneText(L"night");
    case 2:
        return state.sceneText(L"candlelight");
    case 3:
        return state.sceneText(L"lightoff");
    default:
        return std::wstring();
    }
}

//! The setting's last skipscript line when it is an "off" line with a line feed before it;
//! npos otherwise. `lineEnd` receives the position of its own line feed.
std::size_t closingSkipLine(ConversionState &state, std::size_t &lineEnd) {
    const std::wstring &setting = state.setting;
    const std::size_t q = lastSkipscriptLine(setting);
    if (q == npos || q == 0 || !isSkipscriptSwitchAt(state.keywords, setting, q, L"off")) {
        return npos;
    }
    lineEnd = setting.find(L'\n', q);
    return lineEnd == npos ? npos : q;
}

bool isUnfilledTitleLineAt(const KeywordTable &keywords, const std::wstring &text, std::size_t p,
                           const std::wstring &kind) {
    if (!HasWordAt(text, L"drawing", p)) {
        return false;
    }
    Scanner scan(text, p + 7, keywords.Get(KeywordId::space_tab), true);
    if (!scan.Take(L":") || !scan.Take(L"settext") || !scan.Take(L"(") || !scan.Take(L"name") ||
        !scan.Take(L"=") || !scan.Take(L"TITLETEXT")) {
        return false;
    }
    // Only this line is searched for the placeholder.
    const std::size_t lineFeed = text.find(L'\n', scan.At());
    const std::size_t end = lineFeed == npos ? text.size() : lineFeed;
    const std::wstring placeholder = kind == L"SUBTITLE" ? L"$SUBTITLE" : L"$TITLE";
    const auto lineEnd = text.begin() + static_cast<std::ptrdiff_t>(end);
    return std::search(text.begin() + static_cast<std::ptrdiff_t>(scan.At()), lineEnd,
                       placeholder.begin(), placeholder.end()) != lineEnd;
}

} // namespace

std::size_t findSkipscriptSwitch(const KeywordTable &keywords, const std::wstring &text,
                                 const std::wstring &value) {
    if (value != L"on" && value != L"off") {
        return npos;
    }
    for (std::size_t p = text.find(kSkipscript); p != npos; p = text.find(kSkipscript, p + 1)) {
        if (isSkipscriptSwitchAt(keywords, text, p, value)) {
            return p;
        }
    }
    return npos;
}

bool openingClosesSkip(const KeywordTable &keywords, const std::wstring &text) {
    const std::size_t off = findSkipscriptSwitch(keywords, text, L"off");
    const std::size_t on = findSkipscriptSwitch(keywords, text, L"on");
    return off != npos && (on == npos || off < on);
}

void scanAutoGesture(ConversionState &state, const std::wstring &text) {
    const KeywordTable &keywords = state.keywords;
    const std::wstring head = L"character";
    std::size_t p = text.find(head);
    while (p != npos) {
        wchar_t letter = 0;
        const auto readName = [&](Scanner &scan) {
            if (!scan.Take(L"name") || !scan.Take(L"=")) {
                return false;
            }
            scan.SkipBlanks();
            if (scan.At() >= text.size()) {
                return false;
            }
            const wchar_t c = text[scan.At()];
            // Only a letter of the cast is read.
            if (c < L'A' || c > state.lastCharacterLetter) {
                return false;
            }
            letter = c;
            scan.MoveTo(scan.At() + 1);
            return scan.Take(L",");
        };
        std::wstring value;
        bool complete = false;
        const std::size_t stop =
            readSwitchStatement(keywords, text, p, head, L"autogesture", readName, value, complete);
        if (complete && value == L"on") {
            state.characters.autoGesture[std::wstring(1, letter)] = true;
        } else if (complete && value == L"off") {
            state.characters.autoGesture[std::wstring(1, letter)] = false;
        }
        p = text.find(head, stop > p ? stop : p + 1);
    }
}

void scanAutoSwitching(ConversionState &state, const std::wstring &text) {
    const KeywordTable &keywords = state.keywords;
    const std::wstring head = L"camera";
    std::size_t p = text.find(head);
    while (p != npos) {
        std::wstring value;
        bool complete = false;
        const std::size_t stop = readSwitchStatement(
            keywords, text, p, head, L"autoswitching", [](Scanner &) { return true; }, value,
            complete);
        if (complete && value == L"on") {
            state.autoCameraSwitching = true;
        } else if (complete && value == L"off") {
            state.autoCameraSwitching = false;
        }
        p = text.find(head, stop > p ? stop : p + 1);
    }
}

void insertCastTexts(ConversionState &state) {
    std::wstring cast;
    for (const auto &current : state.currentModelByCharacter) {
        const ModelSettings *model =
            findModelSettings(state.settingsByJapaneseName, current.first, current.second);
        if (model == nullptr || model->text.empty()) {
            model = findModelSettings(state.settingsByEnglishName, current.first, current.second);
        }
        if (model == nullptr) {
            continue;
        }
        cast += model->text;
        // The cast speaks the language of the text; a voice direction of the text, coming
        // later, still decides.
        // A letter its element's lines do not cast has no body to give a voice.
        const std::wstring &voice = state.japaneseText ? model->voicetypeJa : model->voicetypeEn;
        if (!voice.empty() && castsOwnLetter(*model, current.first)) {
            cast += L"character: setvoice( name=" + std::wstring(1, current.first) +
                    L", voicetype=" + voice + L" )\n";
        }
    }
    const std::size_t p = findSkipscriptSwitch(state.keywords, state.setting, L"on");
    if (p == npos) {
        return;
    }
    const std::size_t q = state.setting.find(L'\n', p);
    if (q != npos) {
        state.setting.insert(q + 1, cast);
    }
}

void applyInitialSet(ConversionState &state) {
    if (state.initialSetName.empty()) {
        return;
    }
    const KeywordTable &keywords = state.keywords;
    std::wstring &setting = state.setting;
    const auto mapToModel = [&state]() {
        const auto model = state.setModelNames.find(state.initialSetName);
        if (model != state.setModelNames.end()) {
            state.initialSetName = model->second;
        }
    };
    for (std::size_t p = setting.find(L"set"); p != npos; p = setting.find(L"set", p + 1)) {
        if (!atLineStart(setting, p)) {
            continue;
        }
        const std::size_t lineFeed = setting.find(L'\n', p);
        const std::size_t end = lineFeed == npos ? setting.size() : lineFeed;
        std::wstring rest = trimBlanks(keywords, setting.substr(p + 3, end - p - 3));
        if (!HasWordAt(rest, L":")) {
            continue;
        }
        rest = trimBlanks(keywords, rest.substr(1));
        if (HasWordAt(rest, L"openmodel")) {
            mapToModel();
            const auto file = state.setModelFiles.find(state.initialSetName);
            if (file != state.setModelFiles.end()) {
                setting.replace(p, end - p,
                                L"set: openmodel( name=" + state.initialSetName + L", filename=\"" +
                                    file->second + L"\" )");
            }
        } else if (HasWordAt(rest, L"change")) {
            mapToModel();
            setting.replace(p, end - p, L"set: change( name=" + state.initialSetName + L" )");
        }
    }
}

void finishInitializationBlock(ConversionState &state) {
    const KeywordTable &keywords = state.keywords;
    std::wstring &setting = state.setting;

    // The initial lighting goes inside the skipped part, just before it ends.
    const std::wstring lighting = initialLightingText(state);
    std::size_t lineEnd = npos;
    std::size_t q = closingSkipLine(state, lineEnd);
    if (q != npos) {
        setting.replace(q, lineEnd + 1 - q, lighting + kSkipOffLine);
    }

    if (isOpeningOn(state)) {
        // An opening that ends the skipped part itself takes over the setting's closing line.
        if (openingClosesSkip(keywords, state.opening)) {
            q = closingSkipLine(state, lineEnd);
            if (q != npos) {
                setting.erase(q - 1, lineEnd - (q - 1));
            }
        }
        state.opening += kEndMarker;
    } else {
        state.opening = kEndMarker;
    }
    if (!isEndingOn(state)) {
        state.ending.clear();
    }

    const std::size_t p = findSkipscriptSwitch(keywords, setting, L"on");
    if (p != npos) {
        setting.insert(p, kStartMarker);
    }
}

std::size_t findUnfilledTitleLine(const KeywordTable &keywords, const std::wstring &text,
                                  const std::wstring &kind, std::size_t from) {
    for (std::size_t p = text.find(L"drawing", from); p != npos; p = text.find(L"drawing", p + 7)) {
        if (isUnfilledTitleLineAt(keywords, text, p, kind)) {
            return p;
        }
    }
    return npos;
}

std::size_t findLastUnfilledTitleLine(const KeywordTable &keywords, const std::wstring &text,
                                      const std::wstring &kind) {
    // An unfilled line holds its placeholder behind its "drawing" on the same line, so only the
    // lines with a placeholder are tried, from the last one back.
    const std::wstring placeholder = kind == L"SUBTITLE" ? L"$SUBTITLE" : L"$TITLE";
    std::size_t found = text.rfind(placeholder);
    while (found != npos) {
        const std::size_t lineFeed = found == 0 ? npos : text.rfind(L'\n', found - 1);
        const std::size_t lineStart = lineFeed == npos ? 0 : lineFeed + 1;
        std::size_t p = found == 0 ? npos : text.rfind(L"drawing", found - 1);
        while (p != npos && p >= lineStart) {
            if (isUnfilledTitleLineAt(keywords, text, p, kind)) {
                return p;
            }
            p = p == 0 ? npos : text.rfind(L"drawing", p - 1);
        }
        found = lineStart == 0 ? npos : text.rfind(placeholder, lineStart - 1);
    }
    return npos;
}

void removeUnfilledTitleLines(ConversionState &state, std::wstring &output,
                              const std::wstring &kind) {
    // One pass in place: each kept stretch moves down once, and the text never needs a second
    // buffer.
    std::size_t written = 0;
    std::size_t copied = 0;
    std::size_t p = findUnfilledTitleLine(state.keywords, output, kind, 0);
    while (p != npos) {
        std::copy(output.begin() + static_cast<std::ptrdiff_t>(copied),
                  output.begin() + static_cast<std::ptrdiff_t>(p),
                  output.begin() + static_cast<std::ptrdiff_t>(written));
        written += p - copied;
        const std::size_t lineFeed = output.find(L'\n', p);
        if (lineFeed == npos) {
            copied = output.size();
            break;
        }
        copied = lineFeed + 1;
        p = findUnfilledTitleLine(state.keywords, output, kind, copied);
    }
    if (copied == 0) {
        return;
    }
    std::copy(output.begin() + static_cast<std::ptrdiff_t>(copied), output.end(),
              output.begin() + static_cast<std::ptrdiff_t>(written));
    output.resize(written + (output.size() - copied));
}

} // namespace plover
