#include "directions/CharacterDirectionBuilder.h"

#include "directions/DirectionCanonical.h"
#include "directions/DirectionForms.h"
#include "directions/TemplateDirections.h"
#include "entry/ConversionState.h"
#include "entry/FilText.h"

namespace plover {

namespace {

//! The user-defined template of the name for the letter, else for any character; empty when
//! there is none.
std::wstring userTemplate(const ConversionState &state, const std::wstring &name,
                          const std::wstring &letter) {
    const auto direction = state.userDirectionTable.find(name);
    if (direction == state.userDirectionTable.end()) {
        return std::wstring();
    }
    auto found = direction->second.find(letter);
    if (found == direction->second.end()) {
        found = direction->second.find(L"$");
    }
    return found == direction->second.end() ? std::wstring() : found->second;
}

std::wstring fillUserTemplate(const ConversionState &state, std::wstring text,
                              const std::wstring &letter, const DirectionParameters &parameters) {
    replaceAll(text, L"$1", letter);
    replaceAll(text, L"$2", givenOr(parameters.speed, L"1.0"));
    replaceAll(text, L"$3", givenOr(parameters.degree, L"1.0"));
    replaceAll(text, L"$4", givenOr(parameters.wait, L"yes"));
    return wrapAutoGesture(state, letter, text);
}

//! A built-in direction; empty, and the refusal recorded, when it is none.
std::wstring buildPlain(ConversionState &state, const std::wstring &letter,
                        const std::wstring &direction) {
    std::wstring text;
    E_DIRECTION_OUTCOME outcome = buildTemplateDirection(state, letter, direction, text);
    if (outcome == E_DIRECTION_UNMATCHED) {
        outcome = buildStateDirection(state, letter, direction, text);
    }
    if (outcome == E_DIRECTION_REFUSED) {
        state.directionRefused = true;
        return std::wstring();
    }
    // A direction no word of which is known still begins the body, and it is told.
    state.directionRefused = outcome == E_DIRECTION_UNMATCHED;
    markBodyStarted(state);
    return text;
}

//! A direction whose parameters cannot be read: a user-defined or template direction plays
//! without them and the parameters are told; any other is refused.
std::wstring buildWithoutParameters(ConversionState &state, const std::wstring &letter,
                                    const std::wstring &name, const std::wstring &user,
                                    const std::wstring &written) {
    std::wstring text;
    if (!user.empty()) {
        text = fillUserTemplate(state, user, letter, DirectionParameters());
    } else if (buildTemplateDirection(state, letter, name, text) == E_DIRECTION_BUILT) {
        markBodyStarted(state);
    } else {
        text.clear();
    }
    if (text.empty()) {
        state.directionRefused = true;
        return text;
    }
    addNote(state, L"parameters", written);
    return text;
}

} // namespace

std::wstring CharacterDirectionBuilder(ConversionState &state, std::wstring speaker,
                                       std::wstring direction) {
    const KeywordTable &keywords = state.keywords;
    if (speaker.empty() || direction.empty()) {
        state.directionRefused = true;
        return std::wstring();
    }
    const std::wstring letter = speaker == L"NO" ? std::wstring(L"A") : speaker;
    const std::wstring written = direction;
    direction = direction.size() < 2
                    ? std::wstring()
                    : trimBlanks(keywords, direction.substr(1, direction.size() - 2));
    toCanonicalDirection(state, direction);

    // User-defined directions come first and never start the body.
    std::size_t commaLength = 0;
    const std::size_t comma = findComma(keywords, direction, commaLength);
    DirectionParameters parameters;
    std::wstring name = direction;
    if (comma != std::wstring::npos) {
        name = trimBlanks(keywords, direction.substr(0, comma));
        // Whatever the direction, a comma must be followed by parameters.
        if (!readParameterList(keywords, direction.substr(comma + 1), parameters)) {
            const std::wstring user = userTemplate(state, name, letter);
            return buildWithoutParameters(state, letter, name, user, written);
        }
    }
    const std::wstring user = userTemplate(state, name, letter);
    if (!user.empty()) {
        return fillUserTemplate(state, user, letter, parameters);
    }

    return buildPlain(state, letter, direction);
}

} // namespace plover
