#include "entry/TagLines.h"

#include <cwchar>
#include <map>
#include <string>

#include "entry/ConversionState.h"
#include "entry/FilText.h"
#include "entry/InitializationBlock.h"
#include "entry/KeywordTable.h"

namespace plover {

namespace {

const std::size_t npos = std::wstring::npos;
const wchar_t *const kMainImageBase =
    L"drawing: openbase( name=MAINIMAGEBASE, color=000000, layer=99 )";

//! The tag's value: the form cut, trimmed, the colon dropped, trimmed again.
std::wstring tagValue(const KeywordTable &keywords, const std::wstring &line,
                      std::size_t formLength) {
    const std::wstring rest = trimBlanks(keywords, line.substr(formLength));
    return trimBlanks(keywords, rest.empty() ? rest : rest.substr(1));
}

//! A value that goes between double quotes of a template.
std::wstring quotedValue(std::wstring value) {
    escapeQuotes(value);
    return value;
}

std::wstring decimal(std::int32_t n) {
    return std::to_wstring(n);
}

//! When `placeholder` (quoted, as "'$3'") follows `word`, blanks, "=" and blanks from `from`
//! on, puts `value` between its quotes. Blanks are those of the keyword space_tab.
void fillQuotedAfter(const KeywordTable &keywords, std::wstring &text, std::size_t from,
                     const std::wstring &word, const std::wstring &placeholder,
                     const std::wstring &value) {
    const std::wstring &blanks = keywords.Get(KeywordId::space_tab);
    const auto skipBlanks = [&](std::size_t i) {
        while (i < text.size() && blanks.find(text[i]) != npos) {
            ++i;
        }
        return i;
    };
    const std::size_t found = text.find(word, from);
    if (found == npos) {
        return;
    }
    std::size_t i = skipBlanks(found + word.size());
    if (i >= text.size() || text[i] != L'=') {
        return;
    }
    i = skipBlanks(i + 1);
    if (HasWordAt(text, placeholder, i)) {
        text.replace(i + 1, placeholder.size() - 2, value);
    }
}

std::wstring titleSize(const std::wstring &value) {
    const std::size_t length = value.size();
    if (length <= 8) {
        return L"68%";
    }
    if (length <= 11) {
        return L"48%";
    }
    return isAsciiText(value) ? L"41%" : L"40%";
}

std::wstring subtitleSize(const std::wstring &value) {
    return value.size() <= 14 ? L"34%" : L"29%";
}

//! What differs between a title and a subtitle line.
struct TitleKind {
    const wchar_t *kind;        //!< of findUnfilledTitleLine
    const wchar_t *fontSlot;    //!< "$2" or "$4"
    const wchar_t *sizeSlot;    //!< "'$3'" or "'$5'"
    const wchar_t *placeholder; //!< "$TITLE" or "$SUBTITLE"
    const wchar_t *completed;   //!< the comment after a completed template
    std::wstring TitleFonts::*japaneseFont;
    std::wstring TitleFonts::*englishFont;
    std::wstring (*size)(const std::wstring &);
    std::int32_t ConversionState::*ownPending;   //!< the pending line of this kind
    std::int32_t ConversionState::*otherPending; //!< the pending line of the other kind
    bool fillInLineOnly; //!< a new template's placeholder is filled in its open line only
};

const TitleKind kTitle = {L"TITLE",
                          L"$2",
                          L"'$3'",
                          L"$TITLE",
                          L"// set title.\n",
                          &TitleFonts::japaneseTitle,
                          &TitleFonts::englishTitle,
                          titleSize,
                          &ConversionState::pendingTitleLine,
                          &ConversionState::pendingSubtitleLine,
                          false};
const TitleKind kSubtitle = {L"SUBTITLE",
                             L"$4",
                             L"'$5'",
                             L"$SUBTITLE",
                             L"// set subtitle.\n",
                             &TitleFonts::japaneseSubtitle,
                             &TitleFonts::englishSubtitle,
                             subtitleSize,
                             &ConversionState::pendingSubtitleLine,
                             &ConversionState::pendingTitleLine,
                             true};

void buildTitle(ConversionState &state, const TitleKind &kind, std::wstring value,
                std::wstring &body) {
    const KeywordTable &keywords = state.keywords;
    escapeQuotes(value);
    const bool ascii = isAsciiText(value);
    // The fonts record is that of the last title template chosen.
    const auto font = [&state, &kind, ascii]() {
        return ascii ? state.titleFonts.*kind.englishFont : state.titleFonts.*kind.japaneseFont;
    };
    std::int32_t &own = state.*kind.ownPending;
    std::int32_t &other = state.*kind.otherPending;
    const std::wstring quotedFont = std::wstring(L"'") + kind.fontSlot + L"'";

    if (other != 0 && own == 0 && other + 1 == state.lineNumber) {
        // The line before started the template: fill its open line in the body.
        const std::size_t p = findLastUnfilledTitleLine(keywords, body, kind.kind);
        if (p != npos) {
            fillQuotedAfter(keywords, body, p, L"font name", quotedFont, font());
            fillQuotedAfter(keywords, body, p, L"size", kind.sizeSlot, kind.size(value));
            const std::size_t slot = body.find(kind.placeholder, p);
            if (slot != npos) {
                body.replace(slot, std::wcslen(kind.placeholder), value);
            }
            // The body changed from p on; the main image search looks there again.
            if (p < state.mainImageBaseSearched) {
                state.mainImageBaseSearched = p;
            }
        }
        own = 0;
        other = 0;
        body += kind.completed;
        return;
    }

    ++state.titleCount;
    std::wstring text = state.title.Choose(state.titleSwitch, state.titleFonts, state.random);
    // "$1" inside "$10" to "$12" is replaced too, which keeps the names of every title apart.
    replaceAll(text, L"$1", decimal(state.titleCount));
    replaceAll(text, kind.fontSlot, font());
    const std::size_t p = findUnfilledTitleLine(keywords, text, kind.kind, 0);
    if (p != npos) {
        fillQuotedAfter(keywords, text, p, L"size", kind.sizeSlot, kind.size(value));
    }
    // A title fills the template's first "$TITLE"; a subtitle the one of its open line.
    std::size_t slot = npos;
    if (!kind.fillInLineOnly) {
        slot = text.find(kind.placeholder);
    } else if (p != npos) {
        slot = text.find(kind.placeholder, p);
    }
    if (slot != npos) {
        text.replace(slot, std::wcslen(kind.placeholder), value);
    }
    body += text;
    own = state.lineNumber;
    other = 0;
}

// Super colours: text red, green, blue, then border red, green, blue.
struct SuperColour {
    KeywordId keyword;
    const wchar_t *word;
    const wchar_t *values[6];
};

const SuperColour kSuperColours[10] = {
    {KeywordId::black, L"black", {L"0.0", L"0.0", L"0.0", L"1.0", L"1.0", L"1.0"}},
    {KeywordId::white, L"white", {L"1.0", L"1.0", L"1.0", L"0.0", L"0.0", L"0.0"}},
    {KeywordId::red, L"red", {L"1.0", L"0.0", L"0.0", L"0.0", L"1.0", L"1.0"}},
    {KeywordId::brown, L"brown", {L"0.5", L"0.0", L"0.0", L"0.5", L"1.0", L"1.0"}},
    {KeywordId::orange, L"orange", {L"1.0", L"0.5", L"0.0", L"0.0", L"0.5", L"1.0"}},
    {KeywordId::yellow, L"yellow", {L"1.0", L"1.0", L"0.0", L"0.0", L"0.0", L"1.0"}},
    {KeywordId::purple, L"purple", {L"0.5", L"0.0", L"0.5", L"0.5", L"1.0", L"0.5"}},
    {KeywordId::green, L"green", {L"0.0", L"0.5", L"0.0", L"1.0", L"0.5", L"1.0"}},
    {KeywordId::blue, L"blue", {L"0.0", L"0.0", L"1.0", L"1.0", L"1.0", L"0.0"}},
    {KeywordId::gray, L"gray", {L"0.5", L"0.5", L"0.5", L"0.0", L"0.0", L"0.0"}},
};
const int kBlack = 0;
const int kWhite = 1;

//! The colour that a name means; -1 for none.
int superColour(const KeywordTable &keywords, const std::wstring &name) {
    for (int i = 0; i < 10; ++i) {
        const std::wstring &keyword = keywords.Get(kSuperColours[i].keyword);
        if ((!keyword.empty() && name == keyword) || name == kSuperColours[i].word) {
            return i;
        }
    }
    return -1;
}

//! Whether the text is one word of ASCII letters: what a writer means as a colour word.
bool isOneEnglishWord(const std::wstring &text) {
    if (text.empty())
        return false;
    for (const wchar_t c : text) {
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')))
            return false;
    }
    return true;
}

//! Cuts a colour in brackets off the end of a super's text; the colour's row (white when
//! the text ends in none). A bracket of one English word that names no colour stays text and
//! is told by `note`, which says the colour the letters then have: the writer meant a colour
//! the supers do not take.
int takeSuperColour(ConversionState &state, std::wstring &text, const wchar_t *note) {
    const KeywordTable &keywords = state.keywords;
    const std::wstring &closing = keywords.Get(KeywordId::toji_kakko);
    if (text.empty() || (text.back() != L')' && closing.find(text.back()) == npos)) {
        return kWhite;
    }
    const std::wstring inner = text.substr(0, text.size() - 1);
    const std::wstring &opening = keywords.Get(KeywordId::kakko);
    const std::size_t p =
        lastPosition(inner.rfind(L'('), opening.empty() ? npos : inner.rfind(opening));
    if (p == npos) {
        return kWhite;
    }
    const std::wstring word = trimBlanks(keywords, inner.substr(p + 1));
    const int named = superColour(keywords, word);
    if (named < 0) {
        if (isOneEnglishWord(word)) {
            addNote(state, note, word);
        }
        return kWhite;
    }
    // The blanks before the bracket only part it from the words: they are not shown.
    text = inner.substr(0, p);
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\x3000')) {
        text.pop_back();
    }
    return named;
}

// Super size by length; some rows hold for ASCII texts only. A short text is no larger than
// five letters' size: a larger one would cover the faces of a close-up wherever it stood.
struct SuperSize {
    std::size_t maxLength;
    const wchar_t *size;
    bool nonAscii;
};

// A super's letters are at most 9 % of the picture high, the size at which a five-letter
// super still fits between a close-up's chin and the captions; longer ones are smaller, so
// that they stay on one line.
const SuperSize kSuperSizes[] = {
    {15, L"9%", true},
    {16, L"8.5%", false},
    {17, L"7.9%", false},
};

// A super stands low, between the faces and the captions: below a close-up's chin and a
// twoshot's faces, its letters' lower edge above a caption of two lines (a caption grows
// upward from the bottom line).
const wchar_t *const kSuperY = L"-26";

void buildSuper(ConversionState &state, const std::wstring &rawLine, std::wstring &body) {
    const KeywordTable &keywords = state.keywords;
    // The "a" keeps the blanks at the line's end through the trim.
    std::wstring text = trimBlanks(keywords, rawLine + L"a");
    text = trimBlanks(keywords, text.substr(tagWordLength(keywords, text, E_TAG_SUPER)));
    text.pop_back();
    if (!text.empty()) {
        text.erase(0, 1);
    }

    const int colour = takeSuperColour(state, text, L"supercolour");
    escapeQuotes(text);

    const bool ascii = isAsciiText(text);
    std::wstring font = keywords.Get(KeywordId::ms_gothic);
    if (ascii) {
        font = L"Century";
        if (text[0] == L' ') {
            text.erase(0, 1);
        }
    }
    const wchar_t *size = ascii ? L"7.64%" : L"7.5%";
    for (const SuperSize &row : kSuperSizes) {
        if (text.size() <= row.maxLength && (ascii || row.nonAscii)) {
            size = row.size;
            break;
        }
    }

    std::wstring line =
        state.selector(L"super").selector.Choose(state.selector(L"super").switchText, state.random);
    replaceAll(line, L"$10", kSuperY);
    replaceAll(line, L"$1", font);
    replaceAll(line, L"$2", size);
    const wchar_t *const slots[6] = {L"$3", L"$4", L"$5", L"$6", L"$7", L"$8"};
    for (int i = 0; i < 6; ++i) {
        replaceAll(line, slots[i], kSuperColours[colour].values[i]);
    }
    replaceAll(line, L"$9", text);
    body += line;
}

std::wstring chooseFrom(ConversionState &state, const wchar_t *selector) {
    SwitchedSelector &chosen = state.selector(selector);
    return chosen.selector.Choose(chosen.switchText, state.random);
}

//! The template of a selector with "$1" replaced by the value.
void appendWithValue(ConversionState &state, const wchar_t *selector, const std::wstring &value,
                     std::wstring &body) {
    std::wstring text = chooseFrom(state, selector);
    replaceAll(text, L"$1", quotedValue(value));
    body += text;
}

//! A corner super: "$2" to "$4" take the text's colour, "$1" the text without it.
void buildCornerSuper(ConversionState &state, const wchar_t *selector, std::wstring value,
                      std::wstring &body) {
    const std::wstring written = value;
    int colour = takeSuperColour(state, value, L"cornercolour");
    // The band is pale: words without a colour of their own are black on it.
    if (value == written) {
        colour = kBlack;
    }
    std::wstring text = chooseFrom(state, selector);
    const wchar_t *const slots[3] = {L"$2", L"$3", L"$4"};
    for (int i = 0; i < 3; ++i) {
        replaceAll(text, slots[i], kSuperColours[colour].values[i]);
    }
    replaceAll(text, L"$1", quotedValue(trimBlanks(state.keywords, value)));
    body += text;
}

void buildMainImage(ConversionState &state, const std::wstring &value, std::wstring &body) {
    // Only the part of the body that has not been searched yet is searched.
    if (!state.mainImageBaseInBody) {
        const std::size_t length = std::wcslen(kMainImageBase);
        const std::size_t from =
            state.mainImageBaseSearched >= length ? state.mainImageBaseSearched - length + 1 : 0;
        state.mainImageBaseInBody = body.find(kMainImageBase, from) != npos;
        state.mainImageBaseSearched = body.size();
    }
    body += L"skipscript( switch=on )\n";
    if (!state.mainImageBaseInBody) {
        body += kMainImageBase;
        body += L'\n';
        state.mainImageBaseInBody = true;
    }
    body += L"drawing: setimage( name=MAINIMAGE, filename=\"" + quotedValue(value) +
            L"\", parent=MAINIMAGEBASE, aspect=fit )\n";
    body += L"captionout()\n";
    body += L"drawing: display( name=MAINIMAGEBASE, switch=on )\n";
    body += L"skipscript( switch=off )\n";
    state.mainImageShown = true;
}

//! The lines of `text` that do not hold `word`.
std::wstring withoutLinesHolding(const std::wstring &text, const wchar_t *word) {
    std::wstring kept;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(L'\n', start);
        const std::size_t next = end == npos ? text.size() : end + 1;
        if (text.find(word, start) >= next) {
            kept.append(text, start, next - start);
        }
        start = next;
    }
    return kept;
}

void buildPicture(ConversionState &state, const wchar_t *selector, std::int32_t &count, bool &shown,
                  const std::wstring &value, std::wstring &body) {
    const std::int32_t previous = count;
    ++count;
    std::wstring text = chooseFrom(state, selector);
    if (previous == 0) {
        // No picture before this one: there is nothing to take away.
        text = withoutLinesHolding(text, L"$3");
    }
    replaceAll(text, L"$1", decimal(count));
    replaceAll(text, L"$3", decimal(previous));
    // The file name goes in after the numbers, so that a "$3" in it stays as written.
    replaceAll(text, L"$2", quotedValue(value));
    shown = true;
    body += text;
}

//! A user tag whose name begins the line: its template with "$1" replaced by the rest.
template <class Map>
bool buildUserTag(ConversionState &state, const std::wstring &line, const Map &names,
                  std::wstring &body) {
    const KeywordTable &keywords = state.keywords;
    for (const auto &entry : names) {
        if (!HasWordAt(line, entry.first)) {
            continue;
        }
        std::wstring rest = trimBlanks(keywords, line.substr(entry.first.size()));
        if (!beginsWithColon(keywords, rest)) {
            continue;
        }
        rest = trimBlanks(keywords, rest.substr(1));
        const auto tag = state.userTagTable.find(entry.second);
        if (tag == state.userTagTable.end()) {
            continue;
        }
        std::wstring text = tag->second;
        replaceAll(text, L"$1", quotedValue(rest));
        body += text;
        return true;
    }
    return false;
}

} // namespace

void buildTagLine(ConversionState &state, const std::wstring &line, const std::wstring &rawLine,
                  std::wstring &body) {
    const KeywordTable &keywords = state.keywords;
    if (buildUserTag(state, line, state.userTagNames, body)) {
        return;
    }
    // By tag name: each name stands for itself.
    std::map<std::wstring, std::wstring> byName;
    for (const auto &entry : state.userTagTable) {
        byName.emplace(entry.first, entry.first);
    }
    if (buildUserTag(state, line, byName, body)) {
        return;
    }

    const auto length = [&](E_TAG_WORD tag) { return tagWordLength(keywords, line, tag); };
    const auto value = [&](std::size_t formLength) { return tagValue(keywords, line, formLength); };
    std::size_t n = 0;
    if ((n = length(E_TAG_TITLE)) > 0) {
        buildTitle(state, kTitle, value(n), body);
    } else if ((n = length(E_TAG_SUBTITLE)) > 0) {
        buildTitle(state, kSubtitle, value(n), body);
    } else if ((n = length(E_TAG_LEFTSUPER)) > 0) {
        buildCornerSuper(state, L"leftsuper", value(n), body);
        state.leftSuperShown = true;
    } else if ((n = length(E_TAG_RIGHTSUPER)) > 0) {
        buildCornerSuper(state, L"rightsuper", value(n), body);
        state.rightSuperShown = true;
    } else if (length(E_TAG_SUPER) > 0) {
        buildSuper(state, rawLine, body);
    } else if ((n = length(E_TAG_MAINIMAGE)) > 0) {
        buildMainImage(state, value(n), body);
    } else if ((n = length(E_TAG_SUBIMAGE)) > 0) {
        buildPicture(state, L"subimage", state.pictureCount, state.pictureShown, value(n), body);
    } else if ((n = length(E_TAG_BGIMAGE)) > 0) {
        buildPicture(state, L"bgimage", state.bgPictureCount, state.bgPictureShown, value(n), body);
    } else if ((n = length(E_TAG_RIGHTIMAGE)) > 0) {
        appendWithValue(state, L"rightimage", value(n), body);
        state.rightPictureShown = true;
    } else if ((n = length(E_TAG_LEFTIMAGE)) > 0) {
        appendWithValue(state, L"leftimage", value(n), body);
        state.leftPictureShown = true;
    } else if ((n = length(E_TAG_BGM)) > 0) {
        appendWithValue(state, L"bgm", value(n), body);
    } else if ((n = length(E_TAG_QORV)) > 0) {
        // One line of script, passed through as written.
        body += value(n) + L"\n";
    }
}

} // namespace plover
