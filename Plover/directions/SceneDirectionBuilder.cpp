/*
 * Builds the script text of a scene direction. SceneDirectionBuilder strips the brackets, has the
 * word made canonical and walks kSceneTests in order. A test applies when the direction begins
 * with its word, its guard holds and its form accepts what follows; its builder then writes the
 * text. Guards and builders share the flags in ConversionState: hiding a picture clears the flag
 * that its guard reads, and the set and lighting builders only note their choice until the body
 * has started. A direction that no test accepts, or whose details cannot be read, gives an empty
 * text.
 */
#include "directions/SceneDirectionBuilder.h"

#include <cwchar>

#include "directions/CameraShots.h"
#include "directions/DirectionCanonical.h"
#include "entry/ConversionState.h"
#include "entry/FilText.h"

namespace plover {

namespace {

// The form decides what happens when more text follows the word. A fixed word ends the search with
// an empty result if that text is no parameter suffix, whereas E_WHOLE goes on to the tests below.
enum E_SCENE_FORM {
    E_FIXED_WORD, //!< the word alone, or the word and a parameter suffix
    E_OWN_STEPS,  //!< the test reads what follows its word itself
    E_WHOLE,      //!< the word alone; anything more passes the test over
};

// One row of kSceneTests. The word is compared with the beginning of the direction only, so a
// longer word must stand above a shorter one that begins it: "wait " before "wait", "upshot of "
// before "upshot".
struct SceneTest {
    const wchar_t *word;
    E_SCENE_FORM form;
    bool (*guard)(const ConversionState &); //!< null: always
    std::wstring (*build)(ConversionState &, const SceneInput &);
};

const wchar_t *const kSecond = L"second";

//! A scene text with "$1" replaced by a plate number.
std::wstring hideText(ConversionState &state, const wchar_t *name, std::int32_t plate) {
    // Works on a copy, so the stored text keeps its "$1" for the next picture. For plate 3, "$1"
    // becomes "3".
    std::wstring text = state.sceneText(name);
    replaceAll(text, L"$1", std::to_wstring(plate));
    return text;
}

const wchar_t *const kMainImageOff = L"drawing: display( name=MAINIMAGEBASE, switch=off )\n";

//! The picture over the whole stage and the one on the board, whichever show.
std::wstring hidePicture(ConversionState &state, const SceneInput &) {
    // Both parts may be written, the main image first. Each flag is cleared along with its line,
    // so a second "hide picture" finds neither set and is turned away by the guard.
    std::wstring text;
    if (state.mainImageShown) {
        text += kMainImageOff;
        state.mainImageShown = false;
    }
    if (state.pictureShown) {
        text += hideText(state, L"hidepicture", state.pictureCount);
        state.pictureShown = false;
    }
    return text;
}

std::wstring waitLine(const std::wstring &seconds) {
    return L"wait( time=" + seconds + L" )\n";
}

//! "wait " + number + " second(s)", with an optional parameter suffix.
std::wstring buildCountedWait(ConversionState &state, const SceneInput &input) {
    const KeywordTable &keywords = state.keywords;
    const std::wstring &rest = input.rest;
    // Such a direction carries no number.
    if (beginsWithComma(keywords, rest)) {
        return std::wstring();
    }
    // For "wait 3 seconds" the rest is "3 seconds" and the number ends at the first blank;
    // "3seconds" has none and is refused.
    const std::size_t blank = rest.find(L' ');
    if (blank == std::wstring::npos) {
        return std::wstring();
    }
    const std::wstring number = normalizeNumber(keywords, rest.substr(0, blank));
    // normalizeNumber accepts a minus, so "-2" has to be turned away here; "0" has already come
    // back empty.
    if (number.empty() || number[0] == L'-') {
        return std::wstring();
    }
    std::wstring unit = trimBlanks(keywords, rest.substr(blank + 1));
    if (!HasWordAt(unit, kSecond)) {
        return std::wstring();
    }
    const std::size_t unitLength = std::wcslen(kSecond);
    // One "s" is dropped so that "second" and "seconds" are the same from here on, and a suffix
    // always begins right behind the six letters.
    if (unit.size() > unitLength && unit[unitLength] == L's') {
        unit.erase(unitLength, 1);
    }
    if (unit != kSecond) {
        // The parameters are read only to check them: "wait 3 seconds, fast" gives the same line
        // as "wait 3 seconds".
        DirectionParameters parameters;
        if (!readParameterSuffix(keywords, unit.substr(unitLength), parameters)) {
            return std::wstring();
        }
    }
    return waitLine(number);
}

//! "set" + colon + set name, with parameters behind a touten3 character.
std::wstring buildSet(ConversionState &state, const SceneInput &input) {
    const KeywordTable &keywords = state.keywords;
    if (!beginsWithColon(keywords, input.rest)) {
        return std::wstring();
    }
    const std::wstring rest = trimBlanks(keywords, input.rest.substr(1));
    const std::wstring &touten3 = keywords.Get(KeywordId::touten3);
    const std::size_t cut = touten3.empty() ? std::wstring::npos : rest.find_first_of(touten3);
    std::wstring name = trimBlanks(keywords, rest.substr(0, cut));
    // A name listed in setModelNames is first exchanged for its model name. Any other goes on as
    // written, so a key of setModelFiles can also be given directly.
    const auto model = state.setModelNames.find(name);
    if (model != state.setModelNames.end()) {
        name = model->second;
    }
    const auto file = state.setModelFiles.find(name);
    if (file == state.setModelFiles.end()) {
        return std::wstring();
    }
    // Checked before anything is stored, so a set with unreadable parameters leaves initialSetName
    // as it was. The values themselves are not used.
    if (cut != std::wstring::npos) {
        DirectionParameters parameters;
        if (!readParameterList(keywords, rest.substr(cut + 1), parameters)) {
            return std::wstring();
        }
    }
    // A double quote inside a quoted value would end it early.
    std::wstring quotedName = name;
    std::wstring quotedFile = file->second;
    escapeQuotes(quotedName);
    escapeQuotes(quotedFile);
    // Until the body starts the set is only remembered, a later one replacing it, and the text is
    // a mere script comment. Afterwards the model is opened under its name first, because the
    // change line refers to that name.
    if (!state.scene.bodyStarted) {
        state.initialSetName = name;
        return L"// Initial set is set to \"" + quotedName + L".\"\n";
    }
    return L"set: openmodel( name=" + name + L", filename=\"" + quotedFile + L"\" )\n" +
           L"set: change( name=" + name + L" )\n";
}

//! Before the body a lighting preset is only chosen; afterwards its text is written in place.
std::wstring lighting(ConversionState &state, std::int32_t preset, const wchar_t *label,
                      const wchar_t *textName) {
    // Only the preset number is stored, and a later preset before the body replaces it. The scene
    // text is not looked up yet, so an empty one does not show at this point.
    if (!state.scene.bodyStarted) {
        state.scene.initialLighting = preset;
        return std::wstring(L"// Initial lighting is set to \"") + label + L".\"\n";
    }
    const std::wstring &text = state.sceneText(textName);
    if (text.empty()) {
        return std::wstring(L"// ") + textName + L"_qorv cannot be retrieved.\n";
    }
    // Its lines run a frame each: a frame drawn between them would show the lights half
    // changed (the night's light on while the day's still shines washes the faces out).
    return L"skipscript( switch=on )\n" + text + L"skipscript( switch=off )\n";
}

//! "bustshot of A" and its kind: shots that only a staging's own directions give.
bool isShotWithoutBuilder(const std::wstring &direction) {
    for (const wchar_t *word : {L"bustshot of ", L"waistshot of ", L"fullshot of "}) {
        // Exactly one character may follow the word: "bustshot of A" has 12 + 1 characters and
        // fits, while a parameter suffix makes it too long.
        if (HasWordAt(direction, word) && direction.size() == std::wcslen(word) + 1) {
            return true;
        }
    }
    return false;
}

// clang-format off
const SceneTest kSceneTests[] = {
    {L"hide picture", E_FIXED_WORD,
     [](const ConversionState &s) { return s.pictureShown || s.mainImageShown; },
     hidePicture},
    {L"hide bg picture", E_FIXED_WORD,
     [](const ConversionState &s) { return s.bgPictureShown; },
     [](ConversionState &s, const SceneInput &) {
         const std::wstring text = hideText(s, L"hidebgpicture", s.bgPictureCount);
         s.bgPictureShown = false;
         return text; }},
    {L"hide right picture", E_FIXED_WORD,
     [](const ConversionState &s) { return s.rightPictureShown; },
     [](ConversionState &s, const SceneInput &) {
         s.rightPictureShown = false;
         return s.sceneText(L"hiderightpicture"); }},
    {L"hide left picture", E_FIXED_WORD,
     [](const ConversionState &s) { return s.leftPictureShown; },
     [](ConversionState &s, const SceneInput &) {
         s.leftPictureShown = false;
         return s.sceneText(L"hideleftpicture"); }},
    {L"back to studio", E_FIXED_WORD,
     [](const ConversionState &s) { return s.mainImageShown; },
     [](ConversionState &s, const SceneInput &) {
         s.mainImageShown = false;
         return std::wstring(kMainImageOff); }},
    {L"wait ", E_OWN_STEPS, nullptr, buildCountedWait},
    {L"wait", E_FIXED_WORD, nullptr,
     [](ConversionState &, const SceneInput &) { return waitLine(L"1.0"); }},
    {L"caption on", E_FIXED_WORD, nullptr,
     [](ConversionState &, const SceneInput &) {
         return std::wstring(L"setcaption( switch=on, border=on )\n"); }},
    {L"caption off", E_FIXED_WORD, nullptr,
     [](ConversionState &, const SceneInput &) {
         return std::wstring(L"setcaption( switch=off )\n"); }},
    {L"left super off", E_FIXED_WORD,
     [](const ConversionState &s) { return s.leftSuperShown; },
     [](ConversionState &s, const SceneInput &) {
         s.leftSuperShown = false;
         return s.sceneText(L"leftsuperoff"); }},
    {L"right super off", E_FIXED_WORD,
     [](const ConversionState &s) { return s.rightSuperShown; },
     [](ConversionState &s, const SceneInput &) {
         s.rightSuperShown = false;
         return s.sceneText(L"rightsuperoff"); }},
    {L"super off", E_FIXED_WORD, nullptr,
     [](ConversionState &s, const SceneInput &) { return s.sceneText(L"superoff"); }},
    {L"opening off", E_WHOLE, nullptr,
     [](ConversionState &s, const SceneInput &) {
         // The effect lies in the flag; the text returned is only a script comment.
         s.scene.openingOn = false;
         return std::wstring(L"// Opening is off.\n"); }},
    {L"ending off", E_WHOLE, nullptr,
     [](ConversionState &s, const SceneInput &) {
         s.scene.endingOn = false;
         return std::wstring(L"// Ending is off.\n"); }},
    {L"offline", E_FIXED_WORD, nullptr,
     [](ConversionState &, const SceneInput &) {
         return std::wstring(L"skipscript( switch=on )\n"); }},
    {L"online", E_FIXED_WORD, nullptr,
     [](ConversionState &, const SceneInput &) {
         return std::wstring(L"skipscript( switch=off )\n"); }},
    {L"set", E_OWN_STEPS, nullptr, buildSet},
    {L"daylight", E_FIXED_WORD, nullptr,
     [](ConversionState &s, const SceneInput &) {
         // The number is the preset stored before the body: 0 daylight, 1 night, 2 candlelight, 3
         // light off.
         return lighting(s, 0, L"daylight", L"daylight"); }},
    {L"night", E_FIXED_WORD, nullptr,
     [](ConversionState &s, const SceneInput &) { return lighting(s, 1, L"night", L"night"); }},
    {L"candlelight", E_FIXED_WORD, nullptr,
     [](ConversionState &s, const SceneInput &) {
         return lighting(s, 2, L"candlelight", L"candlelight"); }},
    {L"light off", E_FIXED_WORD, nullptr,
     [](ConversionState &s, const SceneInput &) {
         return lighting(s, 3, L"light off", L"lightoff"); }},
    {L"upshot of ", E_OWN_STEPS, nullptr, buildUpshotOf},
    {L"upshot", E_FIXED_WORD, isCastOfOne, buildUpshot},
    {L"twoshot of ", E_OWN_STEPS, isCastOfTwoOrMore, buildTwoshotOf},
    {L"twoshot", E_FIXED_WORD, isCastOfTwo, buildTwoshot},
    {L"trackshot on ", E_OWN_STEPS, nullptr, buildTrackshotOn},
    {L"trackshot", E_FIXED_WORD, isCastOfOne, buildTrackshot},
    {L"longshot", E_FIXED_WORD, nullptr, buildLongshot},
    {L"auto camera switching", E_FIXED_WORD, nullptr, buildAutoCameraSwitching},
    {L"manual camera switching", E_FIXED_WORD, nullptr, buildManualCameraSwitching},
};
// clang-format on

} // namespace

std::wstring SceneDirectionBuilder(ConversionState &state, std::wstring direction) {
    const KeywordTable &keywords = state.keywords;
    // Both brackets must be there: for a shorter text the length size() - 2 below would wrap round
    // to a huge number.
    if (direction.size() < 2) {
        return std::wstring();
    }
    direction = trimBlanks(keywords, direction.substr(1, direction.size() - 2));
    toCanonicalDirection(state, direction);

    for (const SceneTest &test : kSceneTests) {
        if (!HasWordAt(direction, test.word)) {
            continue;
        }
        const std::size_t wordLength = std::wcslen(test.word);
        if (test.guard != nullptr && !test.guard(state)) {
            // The direction is known but has nothing to act on, for example "hide picture" with
            // none shown. Only the bare word sets the mark, an earlier mark is kept, and the
            // search goes on with the tests below.
            state.directionIdle = state.directionIdle || direction.size() == wordLength;
            continue;
        }
        SceneInput input;
        input.rest = trimBlanks(keywords, direction.substr(wordLength));
        switch (test.form) {
        case E_WHOLE:
            if (direction.size() != wordLength) {
                // This continues the loop, not just the switch: the next test is tried.
                continue;
            }
            break;
        case E_FIXED_WORD:
            if (direction.size() != wordLength &&
                !readParameterSuffix(keywords, input.rest, input.parameters)) {
                return std::wstring();
            }
            break;
        case E_OWN_STEPS:
            break;
        }
        return test.build(state, input);
    }
    // Reached when no test took the direction; a shot that has no row in the table is marked here.
    state.directionIdle = state.directionIdle || isShotWithoutBuilder(direction);
    return std::wstring();
}

} // namespace plover
