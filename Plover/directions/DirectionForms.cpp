/*
 * Reads the parameter part of a direction, with the comma check in front of the list reader,
 * switches automatic gestures off around a template, and looks up a character's model settings.
 */
#include "directions/DirectionForms.h"

#include "directions/DirectionCanonical.h"
#include "entry/ConversionState.h"
#include "entry/FilText.h"

namespace plover {

bool beginsWithComma(const KeywordTable &keywords, const std::wstring &text) {
    std::size_t length = 0;
    return findComma(keywords, text, length) == 0;
}

bool readParameterList(const KeywordTable &keywords, const std::wstring &text,
                       DirectionParameters &parameters) {
    // Read into a copy: a list that fails half-way must not leave its first values behind.
    DirectionParameters read;
    if (!parseDirectionParameters(keywords, trimBlanks(keywords, text), read.speed, read.degree,
                                  read.wait)) {
        return false;
    }
    parameters = read;
    return true;
}

bool readParameterSuffix(const KeywordTable &keywords, const std::wstring &suffix,
                         DirectionParameters &parameters) {
    const std::wstring rest = trimBlanks(keywords, suffix);
    if (!beginsWithComma(keywords, rest)) {
        return false;
    }
    // For ", fast" the comma is dropped and " fast" is trimmed and read, giving the speed "2.0"; a
    // comma alone leaves an empty list, which is refused.
    return readParameterList(keywords, rest.substr(1), parameters);
}

std::wstring wrapAutoGesture(const ConversionState &state, const std::wstring &letter,
                             const std::wstring &text) {
    if (!isAutoGestureOn(state, letter)) {
        return text;
    }
    // The switch-on line is appended directly, so the text must end with its own line break.
    return L"character: autogesture(name=" + letter + L", switch=off)\n" + text +
           L"character: autogesture(name=" + letter + L", switch=on)\n";
}

const ModelSettings *findModelSettings(const std::map<wchar_t, CharacterSettings> &tables,
                                       wchar_t letter, const std::wstring &model) {
    const auto settings = tables.find(letter);
    if (settings == tables.end()) {
        return nullptr;
    }
    // The pointer leads into the table itself, so it holds only while that entry exists.
    const auto found = settings->second.find(model);
    return found == settings->second.end() ? nullptr : &found->second;
}

} // namespace plover
