/*
 * Trims and searches wide texts and sorts FIL lines into empty, tag, character or other.
 * classifyLine is where the parts meet: it trims the line, then asks the user tag tables, the
 * built-in tag forms and the letter test in that order, and the first hit decides. A tag or
 * character line also needs a colon behind its word, which colonBehind looks for past any blanks.
 * Nothing here keeps state between calls: the keywords come in with each call, and the table of
 * tag forms is constant.
 */
#include "entry/FilText.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "entry/ConversionState.h"
#include "entry/KeywordTable.h"

namespace plover {

namespace {

//! One way of writing a tag word: a fixed ASCII text, or (literal null) a keyword.
struct TagForm {
    const wchar_t *literal;
    // Read only when `literal` is null; beside a literal it has no effect.
    KeywordId keyword;
};

struct TagForms {
    // Only the first `count` entries are meant; the rest are zero-filled, so `count` must grow
    // with each form added.
    TagForm forms[4];
    int count;
};

// Per tag, the forms in the order in which they are cut.
const TagForms kTagForms[E_TAG_COUNT] = {
    {{{L"title", KeywordId::title}, {nullptr, KeywordId::title}}, 2},
    {{{L"subtitle", KeywordId::subtitle}, {nullptr, KeywordId::subtitle}}, 2},
    {{{L"rightsuper", KeywordId::rightsuper}, {nullptr, KeywordId::rightsuper}}, 2},
    {{{L"leftsuper", KeywordId::leftsuper}, {nullptr, KeywordId::leftsuper}}, 2},
    {{{L"super", KeywordId::super}, {nullptr, KeywordId::super}}, 2},
    {{{L"mainimage", KeywordId::mainimage}, {nullptr, KeywordId::mainimage}}, 2},
    {{{L"subimage", KeywordId::subimage}, {nullptr, KeywordId::subimage}}, 2},
    {{{L"bgimage", KeywordId::bgimage}, {nullptr, KeywordId::bgimage}}, 2},
    {{{L"rightimage", KeywordId::rightimage}, {nullptr, KeywordId::rightimage}}, 2},
    {{{L"leftimage", KeywordId::leftimage}, {nullptr, KeywordId::leftimage}}, 2},
    {{{L"bgm", KeywordId::bgm},
      {nullptr, KeywordId::bgm},
      {L"BGM", KeywordId::bgm},
      {nullptr, KeywordId::sound}},
     4},
    {{{L"qorv", KeywordId::qorv}, {nullptr, KeywordId::qorv}, {L"QORV", KeywordId::qorv}}, 3},
};

bool isBlank(const std::wstring &space, wchar_t c) {
    // Space and tab count as blanks even when the keyword `space` is empty.
    return c == L' ' || c == L'\t' || space.find(c) != std::wstring::npos;
}

bool inRange(wchar_t c, const std::wstring &low, const std::wstring &high) {
    // Only the first character of each bound is compared, and an empty bound makes the whole range
    // empty.
    return !low.empty() && !high.empty() && c >= low[0] && c <= high[0];
}

//! True when the rest of `line` behind `length` characters, trimmed, begins with a colon.
//! Every line is asked this: the rest is looked at in place.
bool colonBehind(const KeywordTable &keywords, const std::wstring &line, std::size_t length) {
    const auto range = unblankedRange(keywords, line, length, line.size());
    return beginsWithColon(
        keywords, std::wstring_view(line.data() + range.first, range.second - range.first));
}

//! The user-tag test: the line begins with a key of the table and a colon follows it.
template <class Map>
bool beginsWithUserTag(const KeywordTable &keywords, const std::wstring &line, const Map &table) {
    // A key without a colon behind it does not end the search, since another key may still fit.
    // This differs from the built-in tags in classifyLine.
    for (const auto &entry : table) {
        if (HasWordAt(line, entry.first) && colonBehind(keywords, line, entry.first.size())) {
            return true;
        }
    }
    return false;
}

} // namespace

bool HasWordAt(std::wstring_view text, std::wstring_view word, std::size_t position) {
    // The position test must come before substr, which throws when the position lies past the end.
    // Near the end substr returns a shorter piece, which then compares unequal.
    return !word.empty() && position <= text.size() && text.substr(position, word.size()) == word;
}

std::size_t FindWord(const std::wstring &text, const std::wstring &word, std::size_t from) {
    return word.empty() ? std::wstring::npos : text.find(word, from);
}

std::pair<std::size_t, std::size_t> unblankedRange(const KeywordTable &keywords,
                                                   std::wstring_view text, std::size_t from,
                                                   std::size_t to) {
    const std::wstring &space = keywords.Get(KeywordId::space);
    // Clamping both bounds lets callers pass positions past the end; they get an empty range.
    std::size_t end = std::min(to, text.size());
    std::size_t begin = std::min(from, end);
    while (begin < end && isBlank(space, text[begin])) {
        ++begin;
    }
    // Stopping at `begin` makes an all-blank stretch come out as an empty range instead of
    // crossing over.
    while (end > begin && isBlank(space, text[end - 1])) {
        --end;
    }
    return {begin, end};
}

std::wstring trimBlanks(const KeywordTable &keywords, const std::wstring &text) {
    const auto range = unblankedRange(keywords, text, 0, text.size());
    return text.substr(range.first, range.second - range.first);
}

std::wstring splitLines(const KeywordTable &keywords, std::wstring text) {
    std::wstring result;
    // Example: "a \n b" gives "a\n", leaves "b" and ends as "a\nb\n". Blanks behind the last line
    // feed are trimmed to nothing and so add no line, while a text without a line feed keeps its
    // blanks.
    while (!text.empty()) {
        const std::size_t lf = text.find(L'\n');
        if (lf == std::wstring::npos) {
            result += text;
            text.clear();
        } else {
            result += trimBlanks(keywords, text.substr(0, lf));
            text = trimBlanks(keywords, text.substr(lf + 1));
        }
        result += L'\n';
    }
    return result;
}

bool isLetter(const KeywordTable &keywords, wchar_t c) {
    return (c >= L'A' && c <= L'Z') ||
           inRange(c, keywords.Get(KeywordId::A2), keywords.Get(KeywordId::Z2)) ||
           (c >= L'a' && c <= L'z') ||
           inRange(c, keywords.Get(KeywordId::a1), keywords.Get(KeywordId::z1));
}

std::wstring toCharacterName(const KeywordTable &keywords, std::wstring text) {
    if (text.size() != 1 || !isLetter(keywords, text[0])) {
        return std::wstring();
    }
    for (int i = 0; i < 26; ++i) {
        // The keys run a1, A2, b1, B2, ... from a1.
        const auto lower = static_cast<KeywordId>(static_cast<int>(KeywordId::a1) + 2 * i);
        // The arithmetic relies on the order of the KeywordId values: i = 1 gives a1 + 2, which is
        // b1, and A2 + 2, which is B2. Reordering those keys would map characters to wrong
        // letters.
        const auto upper = static_cast<KeywordId>(static_cast<int>(KeywordId::A2) + 2 * i);
        const wchar_t letter = static_cast<wchar_t>(L'A' + i);
        if (text[0] == static_cast<wchar_t>(L'a' + i) || text == keywords.Get(lower) ||
            text[0] == letter || text == keywords.Get(upper)) {
            return std::wstring(1, letter);
        }
    }
    // Reached when a character lies between the keyword bounds, and so passes isLetter, but equals
    // none of the letter forms.
    return std::wstring();
}

void escapeQuotes(std::wstring &text) {
    for (wchar_t &c : text) {
        if (c == L'"') {
            c = L'\'';
        }
    }
}

// `from` and `to` are copies, so they stay intact while `text` changes, even if the caller passes
// `text` itself.
void replaceAll(std::wstring &text, std::wstring from, std::wstring to) {
    std::size_t p = FindWord(text, from);
    while (p != std::wstring::npos) {
        text.replace(p, from.size(), to);
        // Continuing behind the inserted text keeps the loop finite: replacing "a" by "aa" would
        // otherwise find its own result again and again.
        p = FindWord(text, from, p + to.size());
    }
}

std::size_t firstPosition(std::size_t a, std::size_t b) {
    // npos is the largest std::size_t, so a found position wins without a special case: 5 and npos
    // give 5.
    return a < b ? a : b;
}

std::size_t lastPosition(std::size_t a, std::size_t b) {
    // Here npos would win a plain comparison, so it is sorted out first; two npos still give npos.
    if (a == std::wstring::npos) {
        return b;
    }
    if (b == std::wstring::npos) {
        return a;
    }
    return a > b ? a : b;
}

bool isAsciiText(std::wstring text) {
    if (text.empty()) {
        return false;
    }
    for (wchar_t c : text) {
        // The cast to unsigned matters where wchar_t is signed: a negative value becomes large and
        // is not taken for ASCII.
        if (static_cast<unsigned long>(c) >= 128) {
            return false;
        }
    }
    return true;
}

bool beginsWithColon(const KeywordTable &keywords, std::wstring_view text) {
    return HasWordAt(text, L":") || HasWordAt(text, keywords.Get(KeywordId::colon));
}

std::size_t tagWordLength(const KeywordTable &keywords, const std::wstring &line, E_TAG_WORD tag) {
    // The tag is used directly as the index, so the rows of kTagForms must follow the order of
    // E_TAG_WORD, and E_TAG_COUNT is no valid argument.
    const TagForms &tagForms = kTagForms[tag];
    for (int i = 0; i < tagForms.count; ++i) {
        const TagForm &form = tagForms.forms[i];
        // Every line is tried against every form: the literal is compared in place.
        const std::wstring_view word = form.literal != nullptr
                                           ? std::wstring_view(form.literal)
                                           : std::wstring_view(keywords.Get(form.keyword));
        // HasWordAt refuses an empty keyword, so a match has a length above 0 and a result of 0
        // can stand for no match.
        if (HasWordAt(line, word)) {
            return word.size();
        }
    }
    return 0;
}

std::wstring classifyLine(const ConversionState &state, std::wstring &line) {
    const KeywordTable &keywords = state.keywords;
    // Most lines come trimmed already.
    const auto range = unblankedRange(keywords, line, 0, line.size());
    if (range.first != 0 || range.second != line.size()) {
        line = line.substr(range.first, range.second - range.first);
    }
    if (line.empty()) {
        return std::wstring();
    }
    if (beginsWithUserTag(keywords, line, state.userTagNames) ||
        beginsWithUserTag(keywords, line, state.userTagTable)) {
        return L"tag";
    }
    for (int tag = 0; tag < E_TAG_COUNT; ++tag) {
        const std::size_t length = tagWordLength(keywords, line, static_cast<E_TAG_WORD>(tag));
        if (length > 0) {
            // The first tag word found settles the line even without a colon: "title page" is
            // "other", and no later tag or the letter test is tried.
            return colonBehind(keywords, line, length) ? L"tag" : L"other";
        }
    }
    if (isLetter(keywords, line[0])) {
        // Exactly one letter may stand before the colon: "A : hello" is "character", "Anna: hello"
        // is "other".
        return colonBehind(keywords, line, 1) ? L"character" : L"other";
    }
    return L"other";
}

} // namespace plover
