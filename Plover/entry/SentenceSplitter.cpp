#include "entry/SentenceSplitter.h"

#include <algorithm>
#include <string_view>
#include <utility>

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

//! The text of `text` from `begin` to `end`.
std::wstring Part(const std::wstring &text, std::size_t begin, std::size_t end) {
    return text.substr(begin, end - begin);
}

//! Where `word` first begins in `text` between `from` and `to` (it ends by `to`), or npos.
//! Every search stops at the end of what is asked, so that cutting a long text part after part
//! reads each character a bounded number of times.
std::size_t FindIn(const std::wstring &text, const std::wstring &word, std::size_t from,
                   std::size_t to) {
    if (word.empty() || from > to) {
        return std::wstring::npos;
    }
    const std::size_t at = std::wstring_view(text.data() + from, to - from).find(word);
    return at == std::wstring_view::npos ? std::wstring::npos : from + at;
}

//! One word sought in one text again and again from positions that only grow: a search's
//! answer (where the word first begins from its start on, or that it is nowhere up to its end)
//! also answers the later searches it covers, so that a long text without the word is read
//! once, not once for every line cut from it.
class Seeker {
public:
    Seeker(const std::wstring &text, std::wstring word) : text_(text), word_(std::move(word)) {}

    //! As FindIn(text, word, from, to).
    std::size_t Find(std::size_t from, std::size_t to) {
        if (word_.empty() || from > to) {
            return std::wstring::npos;
        }
        if (searched_ && from >= from_) {
            if (at_ != std::wstring::npos && at_ >= from) {
                return at_ + word_.size() <= to ? at_ : std::wstring::npos;
            }
            if (at_ == std::wstring::npos && to <= to_) {
                return std::wstring::npos;
            }
        }
        searched_ = true;
        from_ = from;
        to_ = to;
        at_ = FindIn(text_, word_, from, to);
        return at_;
    }

private:
    const std::wstring &text_;
    const std::wstring word_;
    bool searched_ = false;
    std::size_t from_ = 0;
    std::size_t to_ = 0;
    std::size_t at_ = std::wstring::npos;
};

//! The searches of the English rule for one mark.
struct EnglishMarks {
    EnglishMarks(const std::wstring &text, wchar_t mark)
        : plain(text, std::wstring(1, mark)), blank(text, std::wstring(1, mark) + L" "),
          quote(text, std::wstring(1, mark) + L"\" "),
          apostrophe(text, std::wstring(1, mark) + L"' ") {}
    Seeker plain;
    Seeker blank;
    Seeker quote;
    Seeker apostrophe;
};

//! The English rule over text[from, to), for sentences with `mark` "." and for pieces with
//! ",": every mark with a blank behind it ends the part, also a mark with a quote and a blank
//! (the quote stays with the part); a mark at the very end, or before a final quote, leaves the
//! whole text one part. The length of the part; `found` tells whether a mark ended it.
std::size_t cutEnglish(const std::wstring &text, EnglishMarks &marks, std::size_t from,
                       std::size_t to, bool &found) {
    const std::size_t size = to - from;
    const std::size_t at = marks.plain.Find(from, to);
    const std::size_t p = at == std::wstring::npos ? at : at - from;
    const wchar_t back = size > 0 ? text[to - 1] : L'\0';
    const bool endsAtMark = p == std::wstring::npos || p + 1 == size ||
                            (p + 2 == size && (back == L'"' || back == L'\''));
    const std::size_t blankAt = marks.blank.Find(from, to);
    // A quoted mark counts only ahead of the first plain one: look no further.
    const std::size_t quoteTo = blankAt == std::wstring::npos ? to : std::min(to, blankAt + 2);
    const std::size_t quoteAt =
        std::min(marks.quote.Find(from, quoteTo), marks.apostrophe.Find(from, quoteTo));
    if (endsAtMark || (blankAt == std::wstring::npos && quoteAt == std::wstring::npos)) {
        found = false;
        return size;
    }
    found = true;
    return blankAt < quoteAt ? blankAt - from + 1 : quoteAt - from + 2;
}

//! The Japanese sentence rule over text[from, to): the first `kuten` that begins no combined
//! mark ends the sentence. The length of the sentence; `found` tells whether one ended it.
std::size_t cutJapaneseSentence(const KeywordTable &keywords, const std::wstring &text,
                                std::size_t from, std::size_t to, bool &found) {
    const std::wstring &kuten = keywords.Get(KeywordId::kuten);
    const KeywordId combined[] = {KeywordId::kuten_kagikakko1, KeywordId::kuten_kakko1,
                                  KeywordId::kuten_kagikakko2, KeywordId::kuten_kakko2};
    // The earliest combined mark from `after` on, sought only as far as one beginning at `p`.
    const auto earliestCombined = [&](std::size_t after, std::size_t p) {
        std::size_t q = std::wstring::npos;
        for (KeywordId id : combined) {
            const std::wstring &word = keywords.Get(id);
            q = firstPosition(q, FindIn(text, word, after, std::min(to, p + word.size())));
        }
        return q;
    };
    const std::size_t start = from;
    std::size_t p = FindIn(text, kuten, from, to);
    while (p != std::wstring::npos && p == earliestCombined(from, p)) {
        from = p + 1;
        p = FindIn(text, kuten, from, to);
    }
    found = p != std::wstring::npos;
    return found ? p + 1 - start : to - start;
}

//! The Japanese piece rule over text[from, to): up to and including the first `touten2`.
std::size_t cutJapanesePiece(Seeker &touten, std::size_t from, std::size_t to, bool &found) {
    const std::size_t p = touten.Find(from, to);
    found = p != std::wstring::npos;
    return found ? p + 1 - from : to - from;
}

//! One splitting of a talk text into lines. The text and each long sentence are walked by
//! position: nothing is cut off the front of a string or put back in front of one, so a text
//! of n characters costs in proportion to n, however long its sentences and words.
class Splitter {
public:
    Splitter(ConversionState &state, const std::wstring &speaker, const SplitRules &rules, int wait)
        : state_(state), keywords_(state.keywords), speaker_(speaker), rules_(rules),
          lastWait_(wait == 1 ? L"yes" : L"no") {}

    //! The lines of the whole text (trimmed); empty as soon as one line fails.
    std::wstring Run(const std::wstring &text) {
        const std::size_t end = text.size();
        std::size_t at = 0;
        restEmpty_ = end == 0;
        // The lines of a long text say it twice (text and caption) and more around it: room
        // for that up front (what is not written costs address space only), rather than a
        // result that grows by steps, each holding the old one beside the new.
        if (end > kRoomFrom) {
            result_.reserve(end * 4);
        }
        EnglishMarks marks(text, L'.');
        while (at < end) {
            bool found = false;
            const std::size_t length = rules_.english
                                           ? cutEnglish(text, marks, at, end, found)
                                           : cutJapaneseSentence(keywords_, text, at, end, found);
            const auto sentenceRange = Unblanked(text, at, at + length);
            at = Unblanked(text, at + length, end).first;
            restEmpty_ = at == end;
            if (sentenceRange.first == sentenceRange.second) {
                continue;
            }
            const std::wstring sentence = Part(text, sentenceRange.first, sentenceRange.second);
            const bool ok = sentence.size() <= rules_.sentenceLimit
                                ? Emit(sentence, restEmpty_ ? lastWait_ : L"yes")
                                : SplitPieces(sentence);
            if (!ok) {
                return std::wstring();
            }
        }
        return result_;
    }

private:
    std::pair<std::size_t, std::size_t> Unblanked(const std::wstring &text, std::size_t from,
                                                  std::size_t to) const {
        return unblankedRange(keywords_, text, from, to);
    }

    //! text[from, to) with its blanks trimmed.
    std::wstring Trimmed(const std::wstring &text, std::size_t from, std::size_t to) const {
        const auto range = Unblanked(text, from, to);
        return Part(text, range.first, range.second);
    }

    //! The first position from `from` on that is no blank.
    std::size_t SkipBlanks(const std::wstring &text, std::size_t from) const {
        return Unblanked(text, from, text.size()).first;
    }

    bool Emit(const std::wstring &line, const std::wstring &wait) {
        std::wstring filled;
        if (!isCastSpeaker(state_, speaker_) ||
            !fillTalkLine(state_, speaker_, line, std::wstring(), wait, false, filled)) {
            return false;
        }
        result_ += filled;
        return true;
    }

    //! The marks that end a piece of one sentence.
    struct PieceMarks {
        PieceMarks(const std::wstring &sentence, const KeywordTable &keywords)
            : english(sentence, L','), touten(sentence, keywords.Get(KeywordId::touten2)) {}
        EnglishMarks english;
        Seeker touten;
    };

    std::size_t CutPiece(const std::wstring &sentence, PieceMarks &marks, std::size_t from,
                         bool &found) const {
        return rules_.english ? cutEnglish(sentence, marks.english, from, sentence.size(), found)
                              : cutJapanesePiece(marks.touten, from, sentence.size(), found);
    }

    //! Cuts a long (trimmed) sentence at its piece marks and gathers the pieces into lines.
    //! The pieces not yet read are sentence[at, end); the gathered chunk is sentence[chunk, at).
    bool SplitPieces(const std::wstring &sentence) {
        const std::size_t end = sentence.size();
        std::size_t at = 0;
        std::size_t chunk = 0;
        PieceMarks marks(sentence, keywords_);
        bool goOn = true;
        while (goOn) {
            bool foundMark = false;
            const std::size_t pieceStart = at;
            at += CutPiece(sentence, marks, at, foundMark);
            bool again = false;
            const std::size_t chunkSize = at - chunk;
            if (at > pieceStart && (chunkSize > rules_.sentenceLimit || at == end)) {
                if (chunkSize > rules_.lineLimit) {
                    if (pieceStart > chunk) {
                        // The new piece does not fit: what was gathered goes first, the
                        // piece is read again.
                        if (!Emit(Trimmed(sentence, chunk, pieceStart), L"yes")) {
                            return false;
                        }
                        at = SkipBlanks(sentence, pieceStart);
                    } else if (!EmitLongPiece(sentence, chunk, at)) {
                        return false;
                    }
                    chunk = at;
                    again = true;
                } else {
                    const bool last = restEmpty_ && at == end;
                    if (!Emit(Part(sentence, chunk, at), last ? lastWait_ : L"yes")) {
                        return false;
                    }
                    at = SkipBlanks(sentence, at);
                    chunk = at;
                }
            }
            goOn = foundMark || again;
        }
        return true;
    }

    //! A piece sentence[chunk, at) too long for a line, alone: the line takes what fits (an
    //! English line back to its last blank), and the rest is read again from `at` on.
    bool EmitLongPiece(const std::wstring &sentence, std::size_t chunk, std::size_t &at) {
        std::size_t lineEnd = chunk + rules_.lineLimit;
        at = lineEnd;
        if (!rules_.english) {
            at = SkipBlanks(sentence, at);
            return Emit(Part(sentence, chunk, lineEnd), L"yes");
        }
        const std::size_t blank = Part(sentence, chunk, lineEnd).rfind(L' ');
        if (blank != std::wstring::npos && blank + 1 < rules_.lineLimit) {
            at = chunk + blank + 1;
            lineEnd = chunk + blank;
        }
        at = SkipBlanks(sentence, at);
        return Emit(Trimmed(sentence, chunk, lineEnd), L"yes");
    }

    ConversionState &state_;
    const KeywordTable &keywords_;
    const std::wstring speaker_;
    const SplitRules rules_;
    const std::wstring lastWait_;
    static constexpr std::size_t kRoomFrom = 64 * 1024;
    bool restEmpty_ = true;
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
