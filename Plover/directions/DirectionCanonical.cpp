/*
 * Turns the user-language word at the start of a direction into a fixed English phrase, and reads
 * the numbers and parameter lists of directions. toCanonicalDirection cuts the word off at the
 * first comma and runs it through kTests in order, while runTest rewrites the direction in place.
 * The first test that matches or stops ends the search, and the user's pose names are tried last.
 * parseDirectionParameters treats the text behind the comma in a similar way, item by item against
 * kParameterWords. The keyword table and the state are only read here.
 */
#include "directions/DirectionCanonical.h"

#include "entry/ConversionState.h"
#include "entry/FilText.h"
#include "entry/KeywordTable.h"

namespace plover {

namespace {

// The kind decides where the keyword must stand in the direction word and what in front of it is
// carried over into the phrase. Only E_TEST_EQUAL looks at the whole word; with the others, text
// behind the keyword stays in the direction and follows the new phrase.
enum E_TEST_KIND {
    E_TEST_EQUAL,       //!< the direction word is the keyword
    E_TEST_BEGINS,      //!< the direction word begins with the keyword
    E_TEST_LETTER,      //!< one letter, then the keyword
    E_TEST_TWO_LETTERS, //!< two letters, then the keyword
    E_TEST_NUMBER,      //!< a number, then the keyword
};

//! One keyword test; a number test puts the number between `phrase` and `tail`.
struct CanonicalTest {
    E_TEST_KIND kind;
    KeywordId keyword;
    // Letter tests append the letters straight to the phrase, so their phrases end with a blank:
    // "look at " and B give "look at B".
    const wchar_t *phrase;
    // Null except in number tests, the only ones that read it; a new number test must have one.
    const wchar_t *tail;
};

// The tests in the order in which they are tried. Number tests come before their plain word,
// the ten look words before the one-letter look, and the voice groups go _ja, _en, plain, so
// that no keyword is stopped or shadowed by a shorter one.
const CanonicalTest kTests[] = {
    {E_TEST_EQUAL, KeywordId::happy, L"happy", nullptr},
    {E_TEST_EQUAL, KeywordId::angry, L"angry", nullptr},
    {E_TEST_EQUAL, KeywordId::sad, L"sad", nullptr},
    {E_TEST_EQUAL, KeywordId::surprise, L"surprise", nullptr},
    {E_TEST_EQUAL, KeywordId::komatta, L"komatta", nullptr},
    {E_TEST_EQUAL, KeywordId::hatena1, L"hatena", nullptr},
    {E_TEST_EQUAL, KeywordId::hatena2, L"hatena", nullptr},
    {E_TEST_EQUAL, KeywordId::fear1, L"fear", nullptr},
    {E_TEST_EQUAL, KeywordId::fear2, L"fear", nullptr},
    {E_TEST_EQUAL, KeywordId::disgust, L"disgust", nullptr},
    {E_TEST_EQUAL, KeywordId::neutral, L"neutral", nullptr},
    {E_TEST_EQUAL, KeywordId::bow, L"bow", nullptr},
    {E_TEST_EQUAL, KeywordId::nodnod, L"nodnod", nullptr},
    {E_TEST_EQUAL, KeywordId::nod, L"nod", nullptr},
    {E_TEST_EQUAL, KeywordId::nono, L"nono", nullptr},
    {E_TEST_EQUAL, KeywordId::no, L"no", nullptr},
    {E_TEST_EQUAL, KeywordId::well, L"well", nullptr},
    {E_TEST_EQUAL, KeywordId::look_forward, L"look forward", nullptr},
    {E_TEST_EQUAL, KeywordId::look_at_fellow, L"look at fellow", nullptr},
    {E_TEST_EQUAL, KeywordId::look_at_camera, L"look at camera", nullptr},
    {E_TEST_EQUAL, KeywordId::look_at_picture, L"look at picture", nullptr},
    {E_TEST_EQUAL, KeywordId::look_aside, L"look aside", nullptr},
    {E_TEST_EQUAL, KeywordId::look_right, L"look right", nullptr},
    {E_TEST_EQUAL, KeywordId::look_left, L"look left", nullptr},
    {E_TEST_EQUAL, KeywordId::look_up, L"look up", nullptr},
    {E_TEST_EQUAL, KeywordId::look_down, L"look down", nullptr},
    {E_TEST_EQUAL, KeywordId::look_behind, L"look behind", nullptr},
    {E_TEST_LETTER, KeywordId::look_at, L"look at ", nullptr},
    {E_TEST_EQUAL, KeywordId::shake, L"shake", nullptr},
    {E_TEST_EQUAL, KeywordId::stop_shaking, L"stop shaking", nullptr},
    {E_TEST_EQUAL, KeywordId::open_mouth, L"open mouth", nullptr},
    {E_TEST_EQUAL, KeywordId::close_mouth, L"close mouth", nullptr},
    {E_TEST_EQUAL, KeywordId::stand, L"stand", nullptr},
    {E_TEST_EQUAL, KeywordId::sit, L"sit", nullptr},
    {E_TEST_NUMBER, KeywordId::walk_n, L"walk ", L" steps"},
    {E_TEST_EQUAL, KeywordId::walk, L"walk", nullptr},
    {E_TEST_NUMBER, KeywordId::turn_n, L"turn ", L" degrees"},
    {E_TEST_EQUAL, KeywordId::turn, L"turn", nullptr},
    {E_TEST_EQUAL, KeywordId::bye, L"bye", nullptr},
    {E_TEST_EQUAL, KeywordId::fall, L"fall", nullptr},
    {E_TEST_EQUAL, KeywordId::fall_backward, L"fall backward", nullptr},
    {E_TEST_EQUAL, KeywordId::get_up, L"get up", nullptr},
    {E_TEST_EQUAL, KeywordId::jump, L"jump", nullptr},
    {E_TEST_EQUAL, KeywordId::invisible, L"invisible", nullptr},
    {E_TEST_EQUAL, KeywordId::visible, L"visible", nullptr},
    {E_TEST_LETTER, KeywordId::upshot_of1, L"upshot of ", nullptr},
    {E_TEST_LETTER, KeywordId::upshot_of2, L"upshot of ", nullptr},
    {E_TEST_LETTER, KeywordId::upshot_of3, L"upshot of ", nullptr},
    {E_TEST_LETTER, KeywordId::upshot_of4, L"upshot of ", nullptr},
    {E_TEST_EQUAL, KeywordId::upshot1, L"upshot", nullptr},
    {E_TEST_EQUAL, KeywordId::upshot2, L"upshot", nullptr},
    {E_TEST_LETTER, KeywordId::bustshot_of, L"bustshot of ", nullptr},
    {E_TEST_LETTER, KeywordId::waistshot_of1, L"waistshot of ", nullptr},
    {E_TEST_LETTER, KeywordId::waistshot_of2, L"waistshot of ", nullptr},
    {E_TEST_LETTER, KeywordId::fullshot_of, L"fullshot of ", nullptr},
    {E_TEST_TWO_LETTERS, KeywordId::twoshot_of, L"twoshot of ", nullptr},
    {E_TEST_EQUAL, KeywordId::twoshot, L"twoshot", nullptr},
    {E_TEST_LETTER, KeywordId::trackshot_on, L"trackshot on ", nullptr},
    {E_TEST_EQUAL, KeywordId::trackshot, L"trackshot", nullptr},
    {E_TEST_EQUAL, KeywordId::longshot, L"longshot", nullptr},
    {E_TEST_EQUAL, KeywordId::hide_picture, L"hide picture", nullptr},
    {E_TEST_EQUAL, KeywordId::hide_bg_picture, L"hide bg picture", nullptr},
    {E_TEST_EQUAL, KeywordId::hide_right_picture, L"hide right picture", nullptr},
    {E_TEST_EQUAL, KeywordId::hide_left_picture, L"hide left picture", nullptr},
    {E_TEST_EQUAL, KeywordId::back_to_studio, L"back to studio", nullptr},
    {E_TEST_NUMBER, KeywordId::wait_n, L"wait ", L" seconds"},
    {E_TEST_EQUAL, KeywordId::wait, L"wait", nullptr},
    {E_TEST_EQUAL, KeywordId::caption_on, L"caption on", nullptr},
    {E_TEST_EQUAL, KeywordId::caption_off, L"caption off", nullptr},
    {E_TEST_EQUAL, KeywordId::right_super_off, L"right super off", nullptr},
    {E_TEST_EQUAL, KeywordId::left_super_off, L"left super off", nullptr},
    {E_TEST_EQUAL, KeywordId::super_off, L"super off", nullptr},
    {E_TEST_EQUAL, KeywordId::daylight, L"daylight", nullptr},
    {E_TEST_EQUAL, KeywordId::night, L"night", nullptr},
    {E_TEST_EQUAL, KeywordId::candlelight, L"candlelight", nullptr},
    {E_TEST_EQUAL, KeywordId::light_off, L"light off", nullptr},
    {E_TEST_EQUAL, KeywordId::opening_off, L"opening off", nullptr},
    {E_TEST_EQUAL, KeywordId::ending_off, L"ending off", nullptr},
    {E_TEST_EQUAL, KeywordId::offline, L"offline", nullptr},
    {E_TEST_EQUAL, KeywordId::online, L"online", nullptr},
    {E_TEST_BEGINS, KeywordId::set, L"set", nullptr},
    {E_TEST_EQUAL, KeywordId::speak_normally, L"speak normally", nullptr},
    {E_TEST_EQUAL, KeywordId::speak_slow, L"speak slow", nullptr},
    {E_TEST_EQUAL, KeywordId::speak_very_slow, L"speak very slow", nullptr},
    {E_TEST_EQUAL, KeywordId::speak_fast, L"speak fast", nullptr},
    {E_TEST_EQUAL, KeywordId::speak_very_fast, L"speak very fast", nullptr},
    {E_TEST_BEGINS, KeywordId::soundfile, L"soundfile", nullptr},
    {E_TEST_BEGINS, KeywordId::voicetype, L"voicetype", nullptr},
    {E_TEST_BEGINS, KeywordId::character1, L"character", nullptr},
    {E_TEST_BEGINS, KeywordId::character2, L"character", nullptr},
    {E_TEST_BEGINS, KeywordId::man_ja, L"man_ja", nullptr},
    {E_TEST_BEGINS, KeywordId::woman_ja, L"woman_ja", nullptr},
    {E_TEST_BEGINS, KeywordId::youngman_ja, L"youngman_ja", nullptr},
    {E_TEST_BEGINS, KeywordId::youngwoman_ja, L"youngwoman_ja", nullptr},
    {E_TEST_BEGINS, KeywordId::oldman_ja, L"oldman_ja", nullptr},
    {E_TEST_BEGINS, KeywordId::oldwoman_ja, L"oldwoman_ja", nullptr},
    {E_TEST_BEGINS, KeywordId::boy_ja, L"boy_ja", nullptr},
    {E_TEST_BEGINS, KeywordId::girl_ja, L"girl_ja", nullptr},
    {E_TEST_BEGINS, KeywordId::littlekid_ja, L"littlekid_ja", nullptr},
    {E_TEST_BEGINS, KeywordId::man_en, L"man_en", nullptr},
    {E_TEST_BEGINS, KeywordId::woman_en, L"woman_en", nullptr},
    {E_TEST_BEGINS, KeywordId::youngman_en, L"youngman_en", nullptr},
    {E_TEST_BEGINS, KeywordId::youngwoman_en, L"youngwoman_en", nullptr},
    {E_TEST_BEGINS, KeywordId::oldman_en, L"oldman_en", nullptr},
    {E_TEST_BEGINS, KeywordId::oldwoman_en, L"oldwoman_en", nullptr},
    {E_TEST_BEGINS, KeywordId::boy_en, L"boy_en", nullptr},
    {E_TEST_BEGINS, KeywordId::girl_en, L"girl_en", nullptr},
    {E_TEST_BEGINS, KeywordId::littlekid_en, L"littlekid_en", nullptr},
    {E_TEST_BEGINS, KeywordId::man, L"man", nullptr},
    {E_TEST_BEGINS, KeywordId::woman, L"woman", nullptr},
    {E_TEST_BEGINS, KeywordId::youngman, L"youngman", nullptr},
    {E_TEST_BEGINS, KeywordId::youngwoman, L"youngwoman", nullptr},
    {E_TEST_BEGINS, KeywordId::oldman, L"oldman", nullptr},
    {E_TEST_BEGINS, KeywordId::oldwoman, L"oldwoman", nullptr},
    {E_TEST_BEGINS, KeywordId::boy, L"boy", nullptr},
    {E_TEST_BEGINS, KeywordId::girl, L"girl", nullptr},
    {E_TEST_BEGINS, KeywordId::littlekid, L"littlekid", nullptr},
    {E_TEST_BEGINS, KeywordId::auto_camera_switching, L"auto camera switching", nullptr},
    {E_TEST_BEGINS, KeywordId::manual_camera_switching, L"manual camera switching", nullptr},
    {E_TEST_BEGINS, KeywordId::auto_gesture1, L"auto gesture", nullptr},
    {E_TEST_BEGINS, KeywordId::auto_gesture2, L"auto gesture", nullptr},
    {E_TEST_BEGINS, KeywordId::manual_gesture1, L"manual gesture", nullptr},
    {E_TEST_BEGINS, KeywordId::manual_gesture2, L"manual gesture", nullptr},
};

//! A parameter keyword, its English word, the parameter it sets and the value.
struct ParameterWord {
    KeywordId keyword;
    // Serves twice: canonicalParameterWord writes it over the keyword, and
    // parseDirectionParameters then finds the item by comparing with it. An item already written
    // in English can therefore match as well.
    const wchar_t *word;
    int parameter; //!< 0 speed, 1 degree, 2 wait
    const wchar_t *value;
};

// In the order in which an item's beginning is tested.
const ParameterWord kParameterWords[] = {
    {KeywordId::very_fast, L"very fast", 0, L"4.0"},
    {KeywordId::fast, L"fast", 0, L"2.0"},
    {KeywordId::normal_speed, L"normal speed", 0, L"1.0"},
    {KeywordId::slow, L"slow", 0, L"0.5"},
    {KeywordId::very_slow, L"very slow", 0, L"0.25"},
    {KeywordId::very_much, L"very much", 1, L"4.0"},
    {KeywordId::much, L"much", 1, L"2.0"},
    {KeywordId::normal_degree, L"normal degree", 1, L"1.0"},
    {KeywordId::little, L"little", 1, L"0.5"},
    {KeywordId::very_little, L"very little", 1, L"0.25"},
    {KeywordId::no_blocking, L"no blocking", 2, L"no"},
    {KeywordId::blocking, L"blocking", 2, L"yes"},
};

// The index is the digit's value, so the order must stay 0 to 9: digitValue returns the index of
// the entry that matches.
const KeywordId kDigitKeywords[10] = {
    KeywordId::num0, KeywordId::num1, KeywordId::num2, KeywordId::num3, KeywordId::num4,
    KeywordId::num5, KeywordId::num6, KeywordId::num7, KeywordId::num8, KeywordId::num9};

//! The character is the one-character keyword (an empty or longer keyword is never equal).
bool isKeywordCharacter(const KeywordTable &keywords, KeywordId id, wchar_t c) {
    const std::wstring &word = keywords.Get(id);
    return word.size() == 1 && word[0] == c;
}

//! 0 to 9 for an ASCII or keyword digit, -1 for anything else.
int digitValue(const KeywordTable &keywords, wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    for (int d = 0; d < 10; ++d) {
        if (isKeywordCharacter(keywords, kDigitKeywords[d], c)) {
            return d;
        }
    }
    return -1;
}

bool isPeriod(const KeywordTable &keywords, wchar_t c) {
    return c == L'.' || isKeywordCharacter(keywords, KeywordId::period, c);
}

//! Leading blanks of the direction: the direction word starts behind them.
std::size_t wordStart(const KeywordTable &keywords, const std::wstring &direction) {
    // The trimmed text begins with the first character that is no blank, so the place where it is
    // found equals the number of blanks in front: two blanks and "bow" give 2.
    const std::wstring trimmed = trimBlanks(keywords, direction);
    return trimmed.empty() ? 0 : direction.find(trimmed);
}

// E_STOPPED means that the keyword is in its place but the letter or number in front of it is not
// valid. The caller then leaves the direction as written and tries nothing further, unlike after
// E_NO_MATCH.
enum E_TEST_RESULT { E_NO_MATCH, E_REWRITTEN, E_STOPPED };

//! One test on the direction word; rewrites the direction from `start` when it matches.
E_TEST_RESULT runTest(const KeywordTable &keywords, const CanonicalTest &test,
                      const std::wstring &word, std::wstring &direction, std::size_t start) {
    const std::wstring &keyword = keywords.Get(test.keyword);
    // An empty keyword matches nothing. Without this check an empty direction word, as in ",
    // fast", would equal it, and the phrase would be inserted in front of the comma.
    if (keyword.empty()) {
        return E_NO_MATCH;
    }
    // The tests read `word`, a trimmed copy, while the replacement is made in `direction` at
    // `start`, where that word begins. A length measured in `word` therefore holds in `direction`
    // too.
    switch (test.kind) {
    case E_TEST_EQUAL:
        if (word != keyword) {
            return E_NO_MATCH;
        }
        // Only the word is replaced, so parameters stay: the bow keyword followed by ", fast"
        // becomes "bow, fast".
        direction.replace(start, keyword.size(), test.phrase);
        return E_REWRITTEN;
    case E_TEST_BEGINS:
        if (!HasWordAt(word, keyword)) {
            return E_NO_MATCH;
        }
        direction.replace(start, keyword.size(), test.phrase);
        return E_REWRITTEN;
    case E_TEST_LETTER:
    case E_TEST_TWO_LETTERS: {
        const std::size_t letters = test.kind == E_TEST_LETTER ? 1 : 2;
        // The first occurrence of the keyword must lie exactly behind the one or two letters. A
        // keyword at another place, or none at all, leaves the word to the tests that follow.
        if (FindWord(word, keyword) != letters) {
            return E_NO_MATCH;
        }
        for (std::size_t i = 0; i < letters; ++i) {
            if (!isLetter(keywords, word[i])) {
                return E_STOPPED;
            }
        }
        // The letters move from in front of the keyword to behind the phrase, spelled as they
        // were: "AB" and the twoshot_of keyword become "twoshot of AB".
        direction.replace(start, letters + keyword.size(), test.phrase + word.substr(0, letters));
        return E_REWRITTEN;
    }
    case E_TEST_NUMBER: {
        const std::size_t p = FindWord(word, keyword);
        if (p == std::wstring::npos) {
            return E_NO_MATCH;
        }
        const std::wstring number = normalizeNumber(keywords, word.substr(0, p));
        // Also taken when the keyword starts the word, since an empty text is no number. The plain
        // word further down the table, such as walk after walk_n, is then not tried.
        if (number.empty()) {
            return E_STOPPED;
        }
        // The number goes in between in its ASCII form: "3" in front of the walk_n keyword gives
        // "walk 3 steps", and "0.5" in front of the wait_n keyword gives "wait 0.5 seconds".
        direction.replace(start, p + keyword.size(), test.phrase + number + test.tail);
        return E_REWRITTEN;
    }
    }
    return E_NO_MATCH;
}

} // namespace

std::size_t findComma(const KeywordTable &keywords, const std::wstring &text, std::size_t &length,
                      std::size_t from) {
    const std::wstring commas[] = {L",", keywords.Get(KeywordId::kanma),
                                   keywords.Get(KeywordId::touten1),
                                   keywords.Get(KeywordId::touten2)};
    std::size_t first = std::wstring::npos;
    length = 0;
    for (const std::wstring &comma : commas) {
        const std::size_t p = FindWord(text, comma, from);
        // The smallest position wins, whichever kind of comma it belongs to. On a tie the one
        // listed first is kept, because only a smaller position replaces `first`, and `length`
        // always goes with it.
        if (p != std::wstring::npos && (first == std::wstring::npos || p < first)) {
            first = p;
            length = comma.size();
        }
    }
    return first;
}

void toCanonicalDirection(const ConversionState &state, std::wstring &direction) {
    const KeywordTable &keywords = state.keywords;
    std::size_t commaLength = 0;
    const std::size_t comma = findComma(keywords, direction, commaLength);
    const std::wstring word = trimBlanks(keywords, direction.substr(0, comma));
    const std::size_t start = wordStart(keywords, direction);

    for (const CanonicalTest &test : kTests) {
        // A rewrite and a stop both end the search: "05" in front of the walk_n keyword stays as
        // it is, and neither walk nor a pose is tried after it.
        if (runTest(keywords, test, word, direction, start) != E_NO_MATCH) {
            return;
        }
    }
    // User poses come last: a keyword always wins over a pose of the same name.
    const auto pose = state.userDirectionNames.find(word);
    // The empty word is excluded, so a direction with nothing in front of its comma is never
    // replaced through a pose entry with an empty name.
    if (!word.empty() && pose != state.userDirectionNames.end()) {
        direction.replace(start, word.size(), pose->second);
    }
}

// The table order decides when several keywords fit, and only the beginning of the item is
// replaced. Text behind the keyword is kept: the fast keyword followed by "x" becomes "fastx",
// which parseDirectionParameters then rejects.
void canonicalParameterWord(const KeywordTable &keywords, std::wstring &item) {
    for (const ParameterWord &parameter : kParameterWords) {
        const std::wstring &keyword = keywords.Get(parameter.keyword);
        if (HasWordAt(item, keyword)) {
            item.replace(0, keyword.size(), parameter.word);
            return;
        }
    }
}

// Takes one item per round, turns it into its English word and stores the value that
// kParameterWords gives for it. When two items set the same parameter, the later one wins: "fast,
// slow" gives the speed "0.5".
bool parseDirectionParameters(const KeywordTable &keywords, std::wstring parameters,
                              std::wstring &speed, std::wstring &degree, std::wstring &wait) {
    // Comes before the outputs are cleared, so that an empty text leaves the caller's values
    // alone.
    if (parameters.empty()) {
        return false;
    }
    // In the order of ParameterWord::parameter, which is the index used below: 0 speed, 1 degree,
    // 2 wait.
    std::wstring *const values[] = {&speed, &degree, &wait};
    for (std::wstring *value : values) {
        value->clear();
    }
    std::wstring rest = parameters;
    for (;;) {
        std::size_t commaLength = 0;
        const std::size_t comma = findComma(keywords, rest, commaLength);
        std::wstring item;
        if (comma == std::wstring::npos) {
            // The last item is taken as it is: behind a comma it has been trimmed already, and a
            // text with a single item must come in trimmed.
            item = rest;
        } else {
            item = trimBlanks(keywords, rest.substr(0, comma));
            // Skips the length of the comma that was found, so a comma keyword of several
            // characters is cut out whole.
            rest = trimBlanks(keywords, rest.substr(comma + commaLength));
        }
        canonicalParameterWord(keywords, item);
        const ParameterWord *found = nullptr;
        for (const ParameterWord &parameter : kParameterWords) {
            if (item == parameter.word) {
                found = &parameter;
                break;
            }
        }
        if (found == nullptr) {
            return false;
        }
        *values[found->parameter] = found->value;
        if (comma == std::wstring::npos) {
            return true;
        }
    }
}

// Builds the ASCII text character by character and gives up at the first one that does not fit.
// The result stays text, so a long number cannot overflow and no digit is rounded. For "-0.5" it
// takes the minus, then the 0 together with its period, then the 5.
std::wstring normalizeNumber(const KeywordTable &keywords, std::wstring text) {
    std::wstring result;
    std::size_t i = 0;
    if (i < text.size() &&
        (text[i] == L'-' || isKeywordCharacter(keywords, KeywordId::hyphen, text[i]))) {
        result += L'-';
        ++i;
    }
    if (i >= text.size()) {
        return std::wstring();
    }
    // The first digit: a leading zero must be followed by the period ("05" and "0" are no
    // numbers, "0.5" is).
    const int first = digitValue(keywords, text[i]);
    // A period cannot come first, so ".5" is refused.
    if (first < 0) {
        return std::wstring();
    }
    result += static_cast<wchar_t>(L'0' + first);
    ++i;
    bool periodSeen = false;
    // The period behind a leading zero is consumed here and counts as the one allowed, so "0.5.1"
    // fails at its second period in the loop below.
    if (first == 0) {
        if (i >= text.size() || !isPeriod(keywords, text[i])) {
            return std::wstring();
        }
        result += L'.';
        periodSeen = true;
        ++i;
    }
    // Tells whether the last character accepted was a period. "0." starts with true and, with no
    // digit behind it, ends as no number, just like "12.".
    bool lastWasPeriod = periodSeen;
    for (; i < text.size(); ++i) {
        if (isPeriod(keywords, text[i])) {
            if (periodSeen) {
                return std::wstring();
            }
            periodSeen = true;
            lastWasPeriod = true;
            result += L'.';
            continue;
        }
        const int digit = digitValue(keywords, text[i]);
        if (digit < 0) {
            return std::wstring();
        }
        result += static_cast<wchar_t>(L'0' + digit);
        lastWasPeriod = false;
    }
    return lastWasPeriod ? std::wstring() : result;
}

} // namespace plover
