#include "directions/TemplateDirections.h"

#include <cwchar>

#include "directions/DirectionCanonical.h"
#include "directions/DirectionForms.h"
#include "entry/ConversionState.h"
#include "entry/FilText.h"
#include "entry/TalkLines.h"

namespace plover {

namespace {

enum E_VALUE_SOURCE {
    E_VALUE_NONE,         //!< the placeholder is not filled
    E_VALUE_SPEED,        //!< the speed given, else the fallback
    E_VALUE_DEGREE,       //!< the degree given, else the fallback
    E_VALUE_WAIT,         //!< the wait given, else the fallback
    E_VALUE_DEGREE_TABLE, //!< the degree looked up in the table, else the fallback
    E_VALUE_TARGET,       //!< the target a hook found (a letter or a picture plate)
    E_VALUE_COUNT,        //!< the number of a counted walk or turn
    E_VALUE_HIP_LEVEL,    //!< the hip level of the current model, else the fallback
    E_VALUE_HIP_POSITION, //!< the hip position of the current model, else the fallback
};

//! The values of the degree words "4.0", "2.0", "1.0", "0.5" and "0.25", in this order.
typedef const wchar_t *const DegreeTable[5];

const wchar_t *const kDegreeValues[5] = {L"4.0", L"2.0", L"1.0", L"0.5", L"0.25"};

DegreeTable kExpressionDegrees = {L"1.5", L"1.25", L"1.0", L"0.5", L"0.25"};
DegreeTable kBowLevels = {L"90.0", L"45.0", L"30.0", L"20.0", L"15.0"};
DegreeTable kRightAngles = {L"-90.0", L"-70.0", L"-50.0", L"-30.0", L"-10.0"};
DegreeTable kLeftAngles = {L"90.0", L"70.0", L"50.0", L"30.0", L"10.0"};
DegreeTable kUpAngles = {L"-70.0", L"-55.0", L"-40.0", L"-25.0", L"-10.0"};
DegreeTable kDownAngles = {L"70.0", L"55.0", L"30.0", L"20.0", L"10.0"};
DegreeTable kByeDegrees = {L"75.0", L"50.0", L"25.0", L"17.5", L"10.0"};
// A mouth opens at most fully (1) and a jump is at most 2 m high: the larger words stop there.
DegreeTable kMouthDegrees = {L"1.0", L"1.0", L"1.0", L"0.5", L"0.25"};
DegreeTable kJumpHeights = {L"2.0", L"2.0", L"1.0", L"0.5", L"0.25"};

struct PlaceholderValue {
    E_VALUE_SOURCE source;
    const wchar_t *fallback;
    const DegreeTable *table;
};

struct TemplateDirection;

//! What one template direction works on; hooks fill the values that are not parameters.
struct TemplateContext {
    ConversionState &state;
    const TemplateDirection *row;
    std::wstring letter;    //!< the character letter; the key of the template
    std::wstring subject;   //!< "$1"
    std::wstring direction; //!< the canonical direction
    DirectionParameters parameters;
    std::wstring target;
    std::wstring count;
    std::wstring hipLevel;
    std::wstring hipPosition;
    std::wstring text; //!< the result of a hook that finishes the direction itself
};

enum E_HOOK_RESULT {
    E_HOOK_GO_ON,  //!< the common procedure goes on
    E_HOOK_REFUSE, //!< the empty text, body unchanged
    E_HOOK_FINISH, //!< the hook's text, unwrapped; the body has begun
};

typedef E_HOOK_RESULT (*Hook)(TemplateContext &);

struct TemplateDirection {
    const wchar_t *word;
    const wchar_t *store;       //!< the store and its switch text, by element name
    PlaceholderValue values[4]; //!< "$2" to "$5"
    bool (*guard)(const ConversionState &) = nullptr;
    Hook prepare = nullptr;     //!< after the match, before the form is read
    Hook readForm = nullptr;    //!< in place of the plain and parameter form
    Hook beforeFetch = nullptr; //!< after the form is read, before the template is fetched
};

const PlaceholderValue kNone = {E_VALUE_NONE, nullptr, nullptr};

constexpr PlaceholderValue speed(const wchar_t *fallback = L"1.0") {
    return {E_VALUE_SPEED, fallback, nullptr};
}
constexpr PlaceholderValue degree(const wchar_t *fallback = L"1.0") {
    return {E_VALUE_DEGREE, fallback, nullptr};
}
constexpr PlaceholderValue wait(const wchar_t *fallback = L"yes") {
    return {E_VALUE_WAIT, fallback, nullptr};
}
constexpr PlaceholderValue table(const DegreeTable &degrees, const wchar_t *fallback) {
    return {E_VALUE_DEGREE_TABLE, fallback, &degrees};
}
constexpr PlaceholderValue kTarget = {E_VALUE_TARGET, nullptr, nullptr};
constexpr PlaceholderValue kCount = {E_VALUE_COUNT, nullptr, nullptr};
constexpr PlaceholderValue kHipLevel = {E_VALUE_HIP_LEVEL, L"*", nullptr};
constexpr PlaceholderValue kHipPosition = {E_VALUE_HIP_POSITION, L"*", nullptr};

std::wstring placeholderValue(const TemplateContext &context, const PlaceholderValue &value) {
    const DirectionParameters &parameters = context.parameters;
    switch (value.source) {
    case E_VALUE_NONE:
        break;
    case E_VALUE_SPEED:
        return givenOr(parameters.speed, value.fallback);
    case E_VALUE_DEGREE:
        return givenOr(parameters.degree, value.fallback);
    case E_VALUE_WAIT:
        return givenOr(parameters.wait, value.fallback);
    case E_VALUE_DEGREE_TABLE:
        for (std::size_t i = 0; i < 5; ++i) {
            if (parameters.degree == kDegreeValues[i]) {
                return (*value.table)[i];
            }
        }
        return value.fallback;
    case E_VALUE_TARGET:
        return context.target;
    case E_VALUE_COUNT:
        return context.count;
    case E_VALUE_HIP_LEVEL:
        return givenOr(context.hipLevel, value.fallback);
    case E_VALUE_HIP_POSITION:
        return givenOr(context.hipPosition, value.fallback);
    }
    return std::wstring();
}

// Hooks of the directions that add steps of their own.

bool isCastOfTwo(const ConversionState &state) {
    return state.lastCharacterLetter == L'B';
}

bool isCastOfTwoOrMore(const ConversionState &state) {
    return state.lastCharacterLetter >= L'B';
}

E_HOOK_RESULT lookAtFellow(TemplateContext &context) {
    const bool isA = context.letter == L"A";
    context.subject = isA ? L"A" : L"B";
    context.target = isA ? L"B" : L"A";
    return E_HOOK_GO_ON;
}

E_HOOK_RESULT lookAtPicture(TemplateContext &context) {
    if (context.state.pictureCount <= 0) {
        // Nothing to look at yet: a wait of no time is no wait the engine takes (it would wait
        // its default second), so the line is only a comment.
        context.text = L"// No picture is shown to look at.\n";
        return E_HOOK_FINISH;
    }
    context.target = L"IMAGEPLATE" + std::to_wstring(context.state.pictureCount);
    return E_HOOK_GO_ON;
}

E_HOOK_RESULT lookAtCharacter(TemplateContext &context) {
    const ConversionState &state = context.state;
    const KeywordTable &keywords = state.keywords;
    const std::wstring rest =
        trimBlanks(keywords, context.direction.substr(std::wcslen(context.row->word)));
    if (rest.empty() || !isLetter(keywords, rest[0])) {
        return E_HOOK_REFUSE;
    }
    context.target = toCharacterName(keywords, rest.substr(0, 1));
    if (rest.size() > 1 && !readParameterSuffix(keywords, rest.substr(1), context.parameters)) {
        return E_HOOK_REFUSE;
    }
    if (context.target.empty() || !isCastSpeaker(state, context.target)) {
        // No one of that letter stands on the stage to be looked at.
        addNote(context.state, L"lookcast", rest.substr(0, 1));
        return E_HOOK_REFUSE;
    }
    if (context.target == context.letter) {
        // A look at oneself is no direction; when A only stands in for an uncast speaker, the
        // line is that speaker's, already told.
        context.state.directionIdle = context.state.speakerStoodIn;
        return E_HOOK_REFUSE;
    }
    return E_HOOK_GO_ON;
}

//! The hip values of a model in one of the two tables, "N/A" left out.
void readHips(const std::map<wchar_t, CharacterSettings> &tables, wchar_t letter,
              const std::wstring &model, TemplateContext &context) {
    const ModelSettings *found = findModelSettings(tables, letter, model);
    if (found == nullptr) {
        return;
    }
    if (found->hiplevel != L"N/A") {
        context.hipLevel = found->hiplevel;
    }
    if (found->hipposition != L"N/A") {
        context.hipPosition = found->hipposition;
    }
}

E_HOOK_RESULT sit(TemplateContext &context) {
    const ConversionState &state = context.state;
    const wchar_t letter = context.letter[0];
    const auto current = state.currentModelByCharacter.find(letter);
    if (current == state.currentModelByCharacter.end()) {
        return E_HOOK_REFUSE;
    }
    readHips(state.settingsByJapaneseName, letter, current->second, context);
    if (context.hipLevel.empty() && context.hipPosition.empty()) {
        readHips(state.settingsByEnglishName, letter, current->second, context);
    }
    return E_HOOK_GO_ON;
}

const TemplateDirection *findDirection(const wchar_t *word);

//! "walk " or "turn " + number + unit (plural or not), with an optional parameter suffix; a
//! comma right behind the word is the parameter form of the plain motion.
E_HOOK_RESULT countedMotion(TemplateContext &context, const wchar_t *plainWord,
                            const std::wstring &unit) {
    const KeywordTable &keywords = context.state.keywords;
    std::wstring rest =
        trimBlanks(keywords, context.direction.substr(std::wcslen(context.row->word)));
    if (beginsWithComma(keywords, rest)) {
        context.row = findDirection(plainWord);
        return readParameterSuffix(keywords, rest, context.parameters) ? E_HOOK_GO_ON
                                                                       : E_HOOK_REFUSE;
    }
    const std::size_t blank = rest.find(L' ');
    if (blank == std::wstring::npos) {
        return E_HOOK_REFUSE;
    }
    context.count = normalizeNumber(keywords, rest.substr(0, blank));
    if (context.count.empty()) {
        return E_HOOK_REFUSE;
    }
    rest = trimBlanks(keywords, rest.substr(blank + 1));
    if (!HasWordAt(rest, unit)) {
        return E_HOOK_REFUSE;
    }
    if (rest.size() > unit.size() && rest[unit.size()] == L's') {
        rest.erase(unit.size(), 1);
    }
    if (rest == unit) {
        return E_HOOK_GO_ON;
    }
    return readParameterSuffix(keywords, rest.substr(unit.size()), context.parameters)
               ? E_HOOK_GO_ON
               : E_HOOK_REFUSE;
}

E_HOOK_RESULT countedWalk(TemplateContext &context) {
    return countedMotion(context, L"walk", L"step");
}

E_HOOK_RESULT countedTurn(TemplateContext &context) {
    return countedMotion(context, L"turn", L"degree");
}

// clang-format off
//! The template directions in the order in which they are tested: longer words ahead of the
//! shorter words that begin them.
const TemplateDirection kDirections[] = {
    {L"bow", L"bow", {speed(), table(kBowLevels, L"30.0"), wait(), kNone}},
    {L"happy", L"happy", {table(kExpressionDegrees, L"1.0"), speed(), wait(L"no"), kNone}},
    {L"angry", L"angry", {table(kExpressionDegrees, L"1.0"), speed(), wait(L"no"), kNone}},
    {L"sad", L"sad", {table(kExpressionDegrees, L"1.0"), speed(), wait(L"no"), kNone}},
    {L"surprise", L"surprise", {table(kExpressionDegrees, L"1.0"), speed(), wait(L"no"), kNone}},
    {L"komatta", L"komatta", {table(kExpressionDegrees, L"1.0"), speed(), wait(L"no"), kNone}},
    {L"hatena", L"hatena", {table(kExpressionDegrees, L"1.0"), speed(), wait(L"no"), kNone}},
    {L"fear", L"fear", {table(kExpressionDegrees, L"1.0"), speed(), wait(L"no"), kNone}},
    {L"disgust", L"disgust", {table(kExpressionDegrees, L"1.0"), speed(), wait(L"no"), kNone}},
    {L"neutral", L"neutral", {table(kExpressionDegrees, L"1.0"), speed(), wait(L"no"), kNone}},
    {L"nodnod", L"nodnod", {speed(), degree(), wait(), kNone}},
    {L"nod", L"nod", {speed(), degree(), wait(), kNone}},
    {L"nono", L"nono", {speed(), degree(), wait(), kNone}},
    {L"no", L"no", {speed(), degree(), wait(), kNone}},
    {L"well", L"well", {speed(), degree(), wait(), kNone}},
    {L"look forward", L"lookforward", {speed(), wait(), kNone, kNone}},
    {L"look at fellow", L"lookatfellow", {kTarget, speed(), wait(), kNone},
     isCastOfTwo, lookAtFellow},
    {L"look at camera", L"lookatcamera", {speed(), wait(), kNone, kNone}},
    {L"look at picture", L"lookatpicture", {kTarget, speed(), wait(), kNone},
     nullptr, nullptr, nullptr, lookAtPicture},
    {L"look aside", L"lookaside", {speed(), wait(), kNone, kNone}},
    {L"look at ", L"lookatn", {kTarget, speed(), wait(), kNone},
     isCastOfTwoOrMore, nullptr, lookAtCharacter},
    {L"look right", L"lookright", {table(kRightAngles, L"-50.0"), speed(), wait(), kNone}},
    {L"look left", L"lookleft", {table(kLeftAngles, L"50.0"), speed(), wait(), kNone}},
    {L"look up", L"lookup", {table(kUpAngles, L"-40.0"), speed(), wait(), kNone}},
    {L"look down", L"lookdown", {table(kDownAngles, L"30.0"), speed(), wait(), kNone}},
    {L"look behind", L"lookbehind", {speed(), wait(), kNone, kNone}},
    {L"shake", L"shake", {degree(), kNone, kNone, kNone}},
    {L"stop shaking", L"stopshaking", {degree(), kNone, kNone, kNone}},
    {L"open mouth", L"openmouth", {table(kMouthDegrees, L"1.0"), speed(), wait(), kNone}},
    {L"close mouth", L"closemouth", {table(kMouthDegrees, L"1.0"), speed(), wait(), kNone}},
    {L"stand", L"stand", {speed(), wait(), kNone, kNone}},
    {L"sit", L"sit", {speed(), wait(), kHipLevel, kHipPosition}, nullptr, sit},
    {L"walk ", L"walknsteps", {kCount, speed(), wait(), kNone}, nullptr, nullptr, countedWalk},
    {L"walk", L"walk", {speed(), wait(), kNone, kNone}},
    {L"turn ", L"turnndegrees", {kCount, speed(), wait(), kNone}, nullptr, nullptr, countedTurn},
    {L"turn", L"turn", {speed(), wait(), kNone, kNone}},
    {L"bye", L"bye", {speed(), table(kByeDegrees, L"25.0"), wait(), kNone}},
    {L"fall backward", L"fallbackward", {speed(), wait(), kNone, kNone}},
    {L"fall", L"fall", {speed(), wait(), kNone, kNone}},
    {L"get up", L"getup", {speed(), wait(), kNone, kNone}},
    {L"jump", L"jump", {table(kJumpHeights, L"1.0"), speed(), wait(), kNone}},
    {L"invisible", L"invisible", {kNone, kNone, kNone, kNone}},
    {L"visible", L"visible", {kNone, kNone, kNone, kNone}},
};
// clang-format on

const TemplateDirection *findDirection(const wchar_t *word) {
    for (const TemplateDirection &row : kDirections) {
        if (std::wcscmp(row.word, word) == 0) {
            return &row;
        }
    }
    return nullptr;
}

//! The plain form, or the word, a comma and parameters.
E_HOOK_RESULT readStandardForm(TemplateContext &context) {
    const std::size_t wordLength = std::wcslen(context.row->word);
    if (context.direction.size() == wordLength) {
        return E_HOOK_GO_ON;
    }
    return readParameterSuffix(context.state.keywords, context.direction.substr(wordLength),
                               context.parameters)
               ? E_HOOK_GO_ON
               : E_HOOK_REFUSE;
}

E_DIRECTION_OUTCOME runDirection(TemplateContext &context) {
    const TemplateDirection &matched = *context.row;
    const Hook steps[] = {matched.prepare,
                          matched.readForm != nullptr ? matched.readForm : readStandardForm,
                          matched.beforeFetch};
    for (Hook step : steps) {
        const E_HOOK_RESULT result = step != nullptr ? step(context) : E_HOOK_GO_ON;
        if (result == E_HOOK_REFUSE) {
            return E_DIRECTION_REFUSED;
        }
        if (result == E_HOOK_FINISH) {
            return E_DIRECTION_BUILT;
        }
    }
    // A counted form may have handed over to its plain motion.
    const TemplateDirection &row = *context.row;
    ConversionState &state = context.state;
    std::wstring text = state.store(row.store).Get(context.letter, state.random);
    replaceAll(text, L"$1", context.subject);
    for (std::size_t i = 0; i < 4; ++i) {
        if (row.values[i].source != E_VALUE_NONE) {
            replaceAll(text, L"$" + std::to_wstring(i + 2),
                       placeholderValue(context, row.values[i]));
        }
    }
    context.text = wrapAutoGesture(state, context.letter, text);
    return E_DIRECTION_BUILT;
}

} // namespace

E_DIRECTION_OUTCOME buildTemplateDirection(ConversionState &state, const std::wstring &letter,
                                           const std::wstring &direction, std::wstring &text) {
    for (const TemplateDirection &row : kDirections) {
        if (!HasWordAt(direction, row.word) || (row.guard != nullptr && !row.guard(state))) {
            continue;
        }
        TemplateContext context{state, &row, letter, letter, direction, {}, {}, {}, {}, {}, {}};
        const E_DIRECTION_OUTCOME outcome = runDirection(context);
        text = context.text;
        return outcome;
    }
    return E_DIRECTION_UNMATCHED;
}

} // namespace plover
