/*
 * Sets up the fixed tables of a conversion's state and gives the small functions that look things
 * up in it, note things and switch its scene flags. The constructor makes an entry for each name
 * of three lists, so later lookups find entries and never add them: a foreign name gives null
 * here, where the header's accessors throw. Notes gather in the state until ConvertLines moves
 * them into the script body.
 */
#include "entry/ConversionState.h"

namespace plover {

const wchar_t *const ConversionState::kDirectionStoreNames[44] = {
    L"happy",        L"angry",        L"sad",         L"surprise",     L"komatta",
    L"hatena",       L"fear",         L"disgust",     L"neutral",      L"bow",
    L"nod",          L"nodnod",       L"no",          L"nono",         L"well",
    L"lookforward",  L"lookatfellow", L"lookatn",     L"lookatcamera", L"lookatpicture",
    L"lookaside",    L"lookright",    L"lookleft",    L"lookup",       L"lookdown",
    L"lookbehind",   L"shake",        L"stopshaking", L"openmouth",    L"closemouth",
    L"stand",        L"sit",          L"walk",        L"walknsteps",   L"turn",
    L"turnndegrees", L"bye",          L"fall",        L"fallbackward", L"getup",
    L"jump",         L"invisible",    L"visible",     L"closeup"};

const wchar_t *const ConversionState::kSelectorNames[8] = {
    L"leftsuper", L"rightsuper", L"super",     L"subimage",
    L"bgimage",   L"rightimage", L"leftimage", L"bgm"};

const wchar_t *const ConversionState::kSceneTextNames[13] = {
    L"leftsuperoff",     L"rightsuperoff",   L"superoff", L"hidepicture", L"hidebgpicture",
    L"hiderightpicture", L"hideleftpicture", L"daylight", L"night",       L"candlelight",
    L"lightoff",         L"longshot",        L"trackshot"};

CharacterTable::CharacterTable() {
    // Both tables cover the same letters, but the first is keyed by one-character strings and the
    // second by bare characters.
    for (wchar_t c = L'A'; c <= L'Z'; ++c) {
        autoGesture[std::wstring(1, c)] = false;
        talkSpeed[c] = L"1.0";
    }
}

ConversionState::ConversionState() {
    for (const wchar_t *name : kDirectionStoreNames) {
        // The subscript alone inserts the entry; its switch text starts empty, which Get treats as
        // random.
        stores_[name];
    }
    for (const wchar_t *name : kSelectorNames) {
        selectors_[name];
    }
    for (const wchar_t *name : kSceneTextNames) {
        sceneTexts_[name];
    }
}

namespace {
// Map entries do not move when others are inserted, so the pointer holds until its own entry is
// erased.
template <class Map> typename Map::mapped_type *findIn(Map &map, const std::wstring &name) {
    const auto found = map.find(name);
    return found == map.end() ? nullptr : &found->second;
}
} // namespace

SwitchedStore *ConversionState::findStore(const std::wstring &name) {
    return findIn(stores_, name);
}

SwitchedSelector *ConversionState::findSelector(const std::wstring &name) {
    return findIn(selectors_, name);
}

std::wstring *ConversionState::findSceneText(const std::wstring &name) {
    return findIn(sceneTexts_, name);
}

bool isAutoGestureOn(const ConversionState &state, const std::wstring &name) {
    const auto found = state.characters.autoGesture.find(name);
    return found != state.characters.autoGesture.end() && found->second;
}

void addNote(ConversionState &state, const wchar_t *kind, const std::wstring &text) {
    if (!state.lineMarks) {
        return;
    }
    // A note is one comment line: no line break of the text may end it early.
    std::wstring oneLine = text;
    for (wchar_t &c : oneLine) {
        if (c == L'\r' || c == L'\n') {
            c = L' ';
        }
    }
    state.notes +=
        L"//@fil " + std::to_wstring(state.lineNumber) + L" " + kind + L" " + oneLine + L"\n";
}

void markBodyStarted(ConversionState &state) {
    state.scene.bodyStarted = true;
}

void resetSceneFlags(ConversionState &state) {
    // Assigning a fresh value takes every default from SceneSwitches, so a switch added there is
    // reset here too.
    state.scene = SceneSwitches();
}

std::int32_t getInitialLighting(const ConversionState &state) {
    return state.scene.initialLighting;
}

bool isOpeningOn(const ConversionState &state) {
    return state.scene.openingOn;
}

bool isEndingOn(const ConversionState &state) {
    return state.scene.endingOn;
}

} // namespace plover
