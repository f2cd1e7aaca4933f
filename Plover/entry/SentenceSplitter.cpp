#include "entry/SentenceSplitter.h"

#include "entry/ConversionState.h"
#include "entry/FilText.h"
#include "entry/KeywordTable.h"
#include "entry/TalkLines.h"

namespace plover {

namespace {

//! The marks and lengths of one splitter. Lengths count wide characters (code points).
struct SplitRules {
    std::size_t sentenceLimit; //!< a sentence of at most this length is one line
    std::size_t lineLimit;     //!< no line is longer
    bool english;
};

const SplitRules kJapanese = {40, 58, false};
const SplitRules kEnglish = {60, 120, true};

//! Cuts `head` off `text` behind `length` characters; `text` keeps the rest.
std::wstring cutFront(std::wstring &text, std::size_t length) {
    std::wstring head = text.substr(0, length);
    text.erase(0, length);
    return head;
}

//! The English rule, for sentences with `mark` "." and for pieces with ",": every mark with a
//! blank behind it ends the part, also a mark with a quote and a blank (the quote stays with
//! the part); a mark at the very end, or before a final quote, leaves the whole text one part.
//! True when a mark was found.
bool cutEnglish(std::wstring &text, wchar_t mark, std::wstring &part) {
    const std::size_t p = text.find(mark);
    const std::size_t size = text.size();
    const bool endsAtMark = p == std::wstring::npos || p + 1 == size ||
                            (p + 2 == size && (text.back() == L'"' || text.back() == L'\''));
    const std::wstring blank = std::wstring(1, mark) + L" ";
    const std::size_t a = text.find(blank);
    const std::size_t q = firstPosition(text.find(std::wstring(1, mark) + L"\" "),
                                        text.find(std::wstring(1, mark) + L"' "));
    if (endsAtMark || (a == std::wstring::npos && q == std::wstring::npos)) {
        part = cutFront(text, size);
        return false;
    }
    part = cutFront(text, a < q ? a + 1 : q + 2);
    return true;
}

//! The Japanese sentence rule: the first `kuten` that begins no combined mark ends the
//! sentence. True when one was found.
bool cutJapaneseSentence(const KeywordTable &keywords, std::wstring &rest, std::wstring &part) {
    const std::wstring &kuten = keywords.Get(KeywordId::kuten);
    const KeywordId combined[] = {KeywordId::kuten_kagikakko1, KeywordId::kuten_kakko1,
                                  KeywordId::kuten_kagikakko2, KeywordId::kuten_kakko2};
    const auto earliestCombined = [&](std::size_t from) {
        std::size_t q = std::wstring::npos;
        for (KeywordId id : combined) {
            q = firstPosition(q, FindWord(rest, keywords.Get(id), from));
        }
        return q;
    };
    std::size_t p = FindWord(rest, kuten);
    std::size_t q = earliestCombined(0);
    while (p != std::wstring::npos && p == q) {
        const std::size_t behind = p + 1;
        p = FindWord(rest, kuten, behind);
        q = earliestCombined(behind);
    }
    if (p == std::wstring::npos) {
        part = cutFront(rest, rest.size());
        return false;
    }
    part = cutFront(rest, p + 1);
    return true;
}

//! The Japanese piece rule: up to and including the first `touten2`.
bool cutJapanesePiece(const KeywordTable &keywords, std::wstring &pieces, std::wstring &piece) {
    const std::size_t p = FindWord(pieces, keywords.Get(KeywordId::touten2));
    if (p == std::wstring::npos) {
        piece = cutFront(pieces, pieces.size());
        return false;
    }
    piece = cutFront(pieces, p + 1);
    return true;
}

//! One splitting of a talk text into lines.
class Splitter {
public:
    Splitter(ConversionState &state, const std::wstring &speaker, const SplitRules &rules, int wait)
        : state_(state), keywords_(state.keywords), speaker_(speaker), rules_(rules),
          lastWait_(wait == 1 ? L"yes" : L"no") {}

    //! The lines of the whole text; empty as soon as one line fails.
    std::wstring Run(const std::wstring &text) {
        rest_ = text;
        while (!rest_.empty()) {
            std::wstring sentence;
            if (rules_.english) {
                cutEnglish(rest_, L'.', sentence);
            } else {
                cutJapaneseSentence(keywords_, rest_, sentence);
            }
            sentence = trim(sentence);
            rest_ = trim(rest_);
            if (sentence.empty()) {
                continue;
            }
            const bool ok = sentence.size() <= rules_.sentenceLimit
                                ? Emit(sentence, rest_.empty() ? lastWait_ : L"yes")
                                : SplitPieces(sentence);
            if (!ok) {
                return std::wstring();
            }
        }
        return result_;
    }

private:
    std::wstring trim(const std::wstring &text) const { return trimBlanks(keywords_, text); }

    bool Emit(const std::wstring &line, const std::wstring &wait) {
        std::wstring filled;
        if (!isCastSpeaker(state_, speaker_) ||
            !fillTalkLine(state_, speaker_, line, std::wstring(), wait, false, filled)) {
            return false;
        }
        result_ += filled;
        return true;
    }

    bool CutPiece(std::wstring &pieces, std::wstring &piece) const {
        return rules_.english ? cutEnglish(pieces, L',', piece)
                              : cutJapanesePiece(keywords_, pieces, piece);
    }

    //! A piece too long for a line, alone in the chunk: the chunk keeps what fits (an English
    //! chunk back to its last blank), the rest goes back to the front of the pieces.
    void CutLongPiece(std::wstring &chunk, std::wstring &pieces) const {
        std::wstring behind = chunk.substr(rules_.lineLimit);
        chunk.erase(rules_.lineLimit);
        if (!rules_.english) {
            pieces = trim(behind) + pieces;
            return;
        }
        pieces = behind + pieces;
        const std::size_t blank = chunk.rfind(L' ');
        if (blank != std::wstring::npos && blank + 1 < chunk.size()) {
            pieces = chunk.substr(blank + 1) + pieces;
            chunk.erase(blank);
        }
        pieces = trim(pieces);
        chunk = trim(chunk);
    }

    //! Cuts a long sentence at its piece marks and gathers the pieces into lines.
    bool SplitPieces(const std::wstring &sentence) {
        std::wstring pieces = sentence;
        std::wstring chunk;
        bool goOn = true;
        while (goOn) {
            std::wstring piece;
            const bool foundMark = CutPiece(pieces, piece);
            bool again = false;
            if (!piece.empty()) {
                const std::wstring prev = chunk;
                chunk += piece;
                if (chunk.size() > rules_.sentenceLimit || pieces.empty()) {
                    if (chunk.size() > rules_.lineLimit) {
                        if (!prev.empty()) {
                            // The new piece does not fit: what was gathered goes first.
                            if (!Emit(trim(prev), L"yes")) {
                                return false;
                            }
                            pieces = trim(piece) + pieces;
                        } else {
                            CutLongPiece(chunk, pieces);
                            if (!Emit(chunk, L"yes")) {
                                return false;
                            }
                        }
                        chunk.clear();
                        again = true;
                    } else {
                        const bool last = rest_.empty() && pieces.empty();
                        if (!Emit(chunk, last ? lastWait_ : L"yes")) {
                            return false;
                        }
                        pieces = trim(pieces);
                        chunk.clear();
                    }
                }
            }
            goOn = foundMark || again;
        }
        return true;
    }

    ConversionState &state_;
    const KeywordTable &keywords_;
    const std::wstring speaker_;
    const SplitRules rules_;
    const std::wstring lastWait_;
    std::wstring rest_;
    std::wstring result_;
};

std::wstring split(ConversionState &state, std::wstring speaker, std::wstring text, int wait,
                   const SplitRules &rules) {
    text = trimBlanks(state.keywords, text);
    if (speaker.empty() || text.empty()) {
        return std::wstring();
    }
    return Splitter(state, speaker, rules, wait).Run(text);
}

} // namespace

std::wstring splitJapaneseTalk(ConversionState &state, std::wstring speaker, std::wstring text,
                               int wait) {
    return split(state, std::move(speaker), std::move(text), wait, kJapanese);
}

std::wstring splitEnglishTalk(ConversionState &state, std::wstring speaker, std::wstring text,
                              int wait) {
    return split(state, std::move(speaker), std::move(text), wait, kEnglish);
}

} // namespace plover
