#include "description/FilDescription.h"

#include <cxxabi.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <string_view>

#include "description/BuiltInDefaults.h"
#include "directions/CharacterDirectionBuilder.h"
#include "entry/ConversionState.h"
#include "entry/FilText.h"
#include "entry/TalkLines.h"
#include "foundation/FiniteNumbers.h"
#include "foundation/QorvException.h"
#include "foundation/XMLParser.h"
#include "platform/CodePage.h"

namespace plover {

namespace {

using qorv::platform::CodePage;

const wchar_t *const kDeclaration = L"<?xml version='1.0' encoding='UTF-8'?>\n";
const wchar_t *const kStaging = L"staging";
const wchar_t *const kAnyCharacter = L"$";
const wchar_t *const kRandom = L"random";
const wchar_t kFirstLetter = L'A';
const wchar_t kLastLetter = L'Z';
//! What a cast without numofchar, or with an unreadable one, ends with.
const wchar_t kDefaultLastLetter = L'B';
//! Hosts show at most this many bytes of a reader message.
const std::size_t kMessageLimit = 127;

// ---------------------------------------------------------------------------------------------
// The element table: every element the reader knows, how it is read and what it fills.

enum class Pattern {
    NumberOfCharacters, //!< numofchar: the highest character letter
    Model,              //!< model_for_char: one model of a character
    Set,                //!< set: lines of set name, model name and file name
    Text,               //!< a global text
    Switch,             //!< the switch text of a store or selector
    Template,           //!< one template of a store, under a character key
    PairTemplate,       //!< one template of the twoshot store, under a pair key
    Title,              //!< one title template with its fonts
    Selector,           //!< one template of a selector
    Pose,               //!< a user-defined direction
    Tag,                //!< a user-defined tag line
};

struct ElementRow {
    std::wstring name;
    Pattern pattern;
    std::wstring target; //!< the store, selector or text that the element fills
};

std::vector<ElementRow> BuildElementTable() {
    std::vector<ElementRow> rows = {
        {L"numofchar", Pattern::NumberOfCharacters, L""},
        {L"model_for_char", Pattern::Model, L""},
        {L"set", Pattern::Set, L""},
        {L"setting", Pattern::Text, L"setting"},
        {L"opening", Pattern::Text, L"opening"},
    };
    const auto text = [&rows](const std::wstring &name) {
        rows.push_back({name, Pattern::Text, name});
    };
    // A switch element, then the element that fills the store or selector it switches.
    const auto switched = [&rows](const std::wstring &name, Pattern pattern) {
        rows.push_back({name + L"_switch", Pattern::Switch, name});
        rows.push_back({name, pattern, name});
    };
    const std::wstring closeup = L"closeup";

    switched(L"talk", Pattern::Template);
    switched(L"subimagetalk", Pattern::Template);
    // The character directions share their names with the direction builders; closeup is among
    // those stores but belongs with the camera shots.
    for (const wchar_t *name : ConversionState::kDirectionStoreNames) {
        if (name != closeup) {
            switched(name, Pattern::Template);
        }
    }
    text(L"ending");
    switched(closeup, Pattern::Template);
    switched(L"twoshot", Pattern::PairTemplate);
    text(L"longshot");
    text(L"trackshot");
    switched(L"title", Pattern::Title);
    for (const wchar_t *super : {L"leftsuper", L"rightsuper", L"super"}) {
        switched(super, Pattern::Selector);
        text(std::wstring(super) + L"off");
    }
    const struct {
        const wchar_t *picture;
        const wchar_t *hide;
    } pictures[] = {{L"subimage", L"hidepicture"},
                    {L"bgimage", L"hidebgpicture"},
                    {L"rightimage", L"hiderightpicture"},
                    {L"leftimage", L"hideleftpicture"}};
    for (const auto &picture : pictures) {
        switched(picture.picture, Pattern::Selector);
        text(picture.hide);
    }
    switched(L"bgm", Pattern::Selector);
    for (const wchar_t *light : {L"daylight", L"night", L"candlelight", L"lightoff"}) {
        text(light);
    }
    rows.push_back({L"pose", Pattern::Pose, L""});
    rows.push_back({L"tag", Pattern::Tag, L""});
    return rows;
}

const std::vector<ElementRow> &ElementTable() {
    static const std::vector<ElementRow> table = BuildElementTable();
    return table;
}

//! The row of an element name; null for a name the reader does not know.
const ElementRow *FindRow(const std::wstring &name) {
    static const std::unordered_map<std::wstring, const ElementRow *> byName = [] {
        std::unordered_map<std::wstring, const ElementRow *> map;
        for (const ElementRow &row : ElementTable()) {
            map.emplace(row.name, &row);
        }
        return map;
    }();
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

std::wstring &TextTarget(ConversionState &state, const std::wstring &name) {
    if (name == L"setting") {
        return state.setting;
    }
    if (name == L"opening") {
        return state.opening;
    }
    if (name == L"ending") {
        return state.ending;
    }
    return state.sceneText(name);
}

std::wstring &SwitchTarget(ConversionState &state, const std::wstring &name) {
    if (name == L"talk") {
        return state.talk.switchText;
    }
    if (name == L"subimagetalk") {
        return state.subimagetalk.switchText;
    }
    if (name == L"twoshot") {
        return state.twoshotSwitch;
    }
    if (name == L"title") {
        return state.titleSwitch;
    }
    if (SwitchedStore *store = state.findStore(name)) {
        return store->switchText;
    }
    return state.selector(name).switchText;
}

CommandTemplateStore &StoreTarget(ConversionState &state, const std::wstring &name) {
    if (name == L"talk") {
        return state.talk.store;
    }
    if (name == L"subimagetalk") {
        return state.subimagetalk.store;
    }
    return state.store(name).store;
}

// ---------------------------------------------------------------------------------------------
// The current element of the walk.

class CurrentElement {
public:
    explicit CurrentElement(qorv::XMLParser &xml) : xml_(xml) {}

    //! The element's name, and its place among the staging's elements of that name (from 1).
    std::wstring name;
    std::int32_t index = 0;

    //! The element text freed of XML white space; empty when there is none (the first child is
    //! no text node, or nothing is left).
    std::wstring Text() {
        const wchar_t *text = xml_.GetTagValue();
        return text != nullptr ? std::wstring(text) : std::wstring();
    }
    //! True when the attribute's value is not empty.
    bool Has(const wchar_t *attribute) { return xml_.IsExistAttributeValue(attribute); }
    //! The attribute's value as delivered; empty when it is missing.
    std::wstring Value(const wchar_t *attribute) {
        const wchar_t *value = xml_.GetAttributeValue(attribute);
        return value != nullptr ? std::wstring(value) : std::wstring();
    }

private:
    qorv::XMLParser &xml_;
};

// ---------------------------------------------------------------------------------------------
// Texts and keys.

//! The form of every stored template and text: trimmed, every line trimmed (in a text of
//! several lines) and ended by "\n". Empty when nothing but blanks is left.
std::wstring Prepared(const KeywordTable &keywords, const std::wstring &text) {
    const std::wstring trimmed = trimBlanks(keywords, text);
    if (trimmed.empty()) {
        return trimmed;
    }
    std::wstring prepared = splitLines(keywords, trimmed);
    if (prepared.empty() || prepared.back() != L'\n') {
        prepared += L'\n';
    }
    return prepared;
}

//! The capital letter that a value names when it lies from "A" to the highest character letter
//! of the moment; "A" for anything else.
std::wstring CastLetter(const ConversionState &state, const std::wstring &value) {
    const KeywordTable &keywords = state.keywords;
    const std::wstring name = toCharacterName(keywords, trimBlanks(keywords, value));
    if (name.empty() || name[0] < kFirstLetter || name[0] > state.lastCharacterLetter) {
        return std::wstring(1, kFirstLetter);
    }
    return name;
}

//! "$" without a non-empty `character` attribute, else the letter it names.
std::wstring CharacterKey(const ConversionState &state, CurrentElement &element) {
    if (!element.Has(L"character")) {
        return kAnyCharacter;
    }
    return CastLetter(state, element.Value(L"character"));
}

std::int32_t elementAttributeLine(ConversionState &state, const std::wstring &name,
                                  std::int32_t index, const wchar_t *attribute);
void noteElement(ConversionState &state, const wchar_t *kind, std::int32_t line,
                 const wchar_t *item, std::wstring shown);

//! True, told at its line, when one of the element's character attributes is written and names
//! no single letter (`AA`): the element is then left out, as a model of such a name is, not
//! filed as A's.
bool NamesNoCastLetter(ConversionState &state, CurrentElement &element,
                       std::initializer_list<const wchar_t *> attributes) {
    const KeywordTable &keywords = state.keywords;
    for (const wchar_t *attribute : attributes) {
        const std::wstring written = trimBlanks(keywords, element.Value(attribute));
        if (!written.empty() && toCharacterName(keywords, written).empty()) {
            noteElement(state, L"stagingleft",
                        elementAttributeLine(state, element.name, element.index, attribute),
                        attribute, written);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The element handlers.

//! A note about a staging element that has no attribute to point at: `kind` tells how the
//! engine words it ("staging": the default is taken; "castlimit": the cast ends at Z;
//! "stagingleft": the element is left out). `line` is the element's in the staging text.
void noteElement(ConversionState &state, const wchar_t *kind, std::int32_t line,
                 const wchar_t *item, std::wstring shown) {
    if (!state.lineMarks) {
        return;
    }
    if (shown.size() > 40) {
        shown = shown.substr(0, 40) + L"...";
    }
    std::replace(shown.begin(), shown.end(), L'\n', L' ');
    std::replace(shown.begin(), shown.end(), L'\r', L' ');
    state.notes += L"//@fil 0 " + std::wstring(kind) + L" " + std::to_wstring(line) + L" " + item +
                   L" " + shown + L"\n";
}

//! The line of the first `<name` in the staging text (1 when there is none).
std::int32_t elementLine(std::wstring_view staging, const wchar_t *name) {
    const std::size_t at = staging.find(std::wstring(L"<") + name);
    const std::size_t end = at == std::wstring_view::npos ? 0 : at;
    return static_cast<std::int32_t>(std::count(staging.begin(), staging.begin() + end, L'\n')) + 1;
}

void ReadNumberOfCharacters(ConversionState &state, CurrentElement &element) {
    const std::wstring text = element.Text();
    wchar_t letter = kDefaultLastLetter;
    bool read = false;
    for (int n = 1; n <= kLastLetter - kFirstLetter + 1; ++n) {
        if (text == std::to_wstring(n)) {
            letter = static_cast<wchar_t>(kFirstLetter + n - 1);
            read = true;
        }
    }
    // More characters than the letters name: the cast is every letter, A to Z, not A and B.
    const bool digits = !text.empty() && text.size() <= 9 &&
                        text.find_first_not_of(L"0123456789") == std::wstring::npos;
    if (!read && digits && std::stol(text) > kLastLetter - kFirstLetter + 1) {
        letter = kLastLetter;
        noteElement(state, L"castlimit", elementLine(state.stagingText, L"numofchar"), L"numofchar",
                    text);
    } else if (!read) {
        noteElement(state, L"staging", elementLine(state.stagingText, L"numofchar"), L"numofchar",
                    text);
    }
    state.lastCharacterLetter = letter;
}

//! Files a model under its name (replacing one of the same name) and makes the name the
//! character's default when the character has none yet or the model is declared the default.
void FileModel(std::map<wchar_t, CharacterSettings> &table,
               std::map<wchar_t, std::wstring> &defaults, wchar_t letter, const std::wstring &name,
               const ModelSettings &model, bool isDefault) {
    table[letter][name] = model;
    const auto found = defaults.find(letter);
    if (found == defaults.end()) {
        defaults.emplace(letter, name);
    } else if (isDefault) {
        found->second = name;
    }
}

//! The line of the staging text (from 1) on which the attribute of the element `name` read
//! `index`-th (from 1) stands; the element's own line when the attribute is not found.
std::int32_t elementAttributeLine(ConversionState &state, const std::wstring &name,
                                  std::int32_t index, const wchar_t *attribute) {
    const std::wstring_view staging = state.stagingText;
    const std::wstring open = L"<" + name;
    // "<talk" opens no "<talk_switch": the name ends where the element's name does.
    const auto opens = [&](std::size_t from) {
        for (std::size_t at = staging.find(open, from); at != std::wstring_view::npos;
             at = staging.find(open, at + 1)) {
            const std::size_t after = at + open.size();
            if (after >= staging.size() || std::iswspace(staging[after]) ||
                staging[after] == L'>' || staging[after] == L'/') {
                return at;
            }
        }
        return std::wstring_view::npos;
    };
    ConversionState::StagingCursor &cursor = state.stagingCursors[name];
    if (index < cursor.index || cursor.at == std::wstring_view::npos) {
        cursor = ConversionState::StagingCursor();
    }
    for (; cursor.index < index && cursor.at != std::wstring_view::npos; ++cursor.index) {
        cursor.at = opens(cursor.index == 0 ? 0 : cursor.at + 1);
    }
    std::size_t at = cursor.at;
    if (at == std::wstring_view::npos) {
        return 0;
    }
    const std::size_t end = std::min(staging.find(L'>', at), staging.size());
    const std::wstring named = std::wstring(attribute) + L"=";
    const std::size_t found = staging.substr(at, end - at).find(named);
    if (found != std::wstring_view::npos) {
        at += found;
    }
    if (at < state.stagingCountedTo) {
        state.stagingCountedTo = 0;
        state.stagingLineEnds = 0;
    }
    state.stagingLineEnds += static_cast<std::int32_t>(
        std::count(staging.begin() + state.stagingCountedTo, staging.begin() + at, L'\n'));
    state.stagingCountedTo = at;
    return state.stagingLineEnds + 1;
}

//! The same for the model element read `index`-th.
std::int32_t modelAttributeLine(ConversionState &state, std::int32_t index,
                                const wchar_t *attribute) {
    return elementAttributeLine(state, L"model_for_char", index, attribute);
}

//! A value the reader refuses is told, with its place in the staging text; the item takes its
//! default.
void noteRefusedValue(ConversionState &state, const wchar_t *attribute, const std::wstring &value) {
    if (!state.lineMarks) {
        return;
    }
    const std::int32_t line = modelAttributeLine(state, state.modelElementsRead, attribute);
    // Told in the script ahead of the body; the engine knows the "staging" notes.
    std::wstring shown = value;
    if (shown.size() > 40) {
        shown = shown.substr(0, 40) + L"...";
    }
    // The note is one comment line: a line end in the value would make the rest a script line.
    std::replace(shown.begin(), shown.end(), L'\n', L' ');
    std::replace(shown.begin(), shown.end(), L'\r', L' ');
    state.notes +=
        L"//@fil 0 staging " + std::to_wstring(line) + L" " + attribute + L" " + shown + L"\n";
}

//! Whether the whole text is a number from `least` to `most`.
bool WithinRange(const std::wstring &text, double least, double most) {
    wchar_t *end = nullptr;
    const double number = std::wcstod(text.c_str(), &end);
    return end != text.c_str() && *end == L'\0' && number >= least && number <= most;
}

//! Whether the table holds a model of `name` for the letter.
bool IsFiled(const std::map<wchar_t, CharacterSettings> &table, wchar_t letter,
             const std::wstring &name) {
    const auto filed = table.find(letter);
    return filed != table.end() && filed->second.count(name) != 0;
}

//! The model's hip and talk values and its voice types, as its element gives them.
void ReadModelValues(ConversionState &state, CurrentElement &element, ModelSettings &model) {
    const KeywordTable &keywords = state.keywords;
    // The talk values go into every talk line of the character: one the talk would refuse (not
    // a number, or beyond the talk's range) is told once here and takes its default, instead
    // of being told at each talk line. The ranges are the talk command's.
    const struct {
        const wchar_t *attribute;
        std::wstring ModelSettings::*field;
        const wchar_t *fallback;
        double least, most; //!< equal: any text
    } optional[] = {{L"hiplevel", &ModelSettings::hiplevel, L"N/A", 0.0, 0.0},
                    {L"hipposition", &ModelSettings::hipposition, L"N/A", 0.0, 0.0},
                    {L"lipsync", &ModelSettings::lipsync, L"1.0", 0.0, 1.0},
                    {L"speed", &ModelSettings::speed, L"1.0", 0.01, 600.0},
                    {L"pitch", &ModelSettings::pitch, L"1.0", 0.5, 2.0},
                    {L"intonation", &ModelSettings::intonation, L"1.0", 0.0, 2.0},
                    {L"volume", &ModelSettings::volume, L"1.0", 0.0, 1.0}};
    for (const auto &entry : optional) {
        const std::wstring value = element.Has(entry.attribute)
                                       ? trimBlanks(keywords, element.Value(entry.attribute))
                                       : std::wstring();
        // A number no float holds would reach the script as it stands: the item takes its
        // default, and the model and its character's lines stay.
        if (qorv::IsNumberNoFloatHolds(value) || (!value.empty() && entry.least != entry.most &&
                                                  !WithinRange(value, entry.least, entry.most))) {
            noteRefusedValue(state, entry.attribute, value);
            model.*entry.field = entry.fallback;
            continue;
        }
        model.*entry.field = value.empty() ? std::wstring(entry.fallback) : value;
    }
    // A voice type goes into a script line as it stands, so only a known name is kept.
    for (const auto &entry : {std::make_pair(L"voicetype_ja", &ModelSettings::voicetypeJa),
                              std::make_pair(L"voicetype_en", &ModelSettings::voicetypeEn)}) {
        const std::wstring value = element.Has(entry.first)
                                       ? trimBlanks(keywords, element.Value(entry.first))
                                       : std::wstring();
        if (isVoiceTypeName(value)) {
            model.*entry.second = value;
        }
    }
}

//! The lines of character `name`'s element, the last one ended. An element's lines cast its
//! own character only: lines that cast another (an element for C copied from A's) would give
//! that one a second body and place, so they are told and left out.
std::wstring ModelLines(ConversionState &state, const std::wstring &text,
                        const std::wstring &name) {
    std::wstring lines = splitLines(state.keywords, text);
    if (lines.empty() || lines.back() != L'\n') {
        lines += L'\n';
    }
    const std::wstring other = otherCastLetter(lines, name[0]);
    if (!other.empty()) {
        noteElement(state, L"stagingcasts",
                    modelAttributeLine(state, state.modelElementsRead, L"character"), name.c_str(),
                    other);
        lines = L"\n";
    }
    return lines;
}

void ReadModel(ConversionState &state, CurrentElement &element) {
    const KeywordTable &keywords = state.keywords;
    ++state.modelElementsRead;
    if (!element.Has(L"character")) {
        // No character, or an empty one, is no character of the cast either: told as AA is.
        noteElement(state, L"stagingleft",
                    modelAttributeLine(state, state.modelElementsRead, L"character"), L"character",
                    L"\"\"");
        return;
    }
    for (const wchar_t *required : {L"character", L"japanesename", L"englishname", L"default"}) {
        if (!element.Has(required)) {
            return;
        }
    }
    const std::wstring text = element.Text();
    if (text.empty()) {
        return;
    }
    const std::wstring written = trimBlanks(keywords, element.Value(L"character"));
    const std::wstring name = toCharacterName(keywords, written);
    if (name.empty()) {
        // A name of two letters (AA), or of blanks, is no character of the cast: its model
        // would take A's.
        noteElement(state, L"stagingleft",
                    modelAttributeLine(state, state.modelElementsRead, L"character"), L"character",
                    written.empty() ? std::wstring(L"\"\"") : written);
        return;
    }
    const wchar_t letter = name[0];
    const std::wstring japanese = trimBlanks(keywords, element.Value(L"japanesename"));
    const std::wstring english = trimBlanks(keywords, element.Value(L"englishname"));
    const bool isDefault = trimBlanks(keywords, element.Value(L"default")) == L"yes";
    if (letter < kFirstLetter || letter > kLastLetter || japanese.empty() || english.empty()) {
        return;
    }

    ModelSettings model;
    model.text = ModelLines(state, text, name);
    ReadModelValues(state, element, model);

    // An element copied from another and left at its character and names takes that one's
    // place: told, since the other's lines are then gone.
    if (IsFiled(state.settingsByEnglishName, letter, english) ||
        IsFiled(state.settingsByJapaneseName, letter, japanese)) {
        noteElement(state, L"stagingtwice",
                    modelAttributeLine(state, state.modelElementsRead, L"character"), L"character",
                    written);
    }
    FileModel(state.settingsByJapaneseName, state.currentModelByCharacter, letter, japanese, model,
              isDefault);
    FileModel(state.settingsByEnglishName, state.currentModelByCharacter, letter, english, model,
              isDefault);
}

void ReadSet(ConversionState &state, CurrentElement &element) {
    const KeywordTable &keywords = state.keywords;
    const std::wstring &separator = keywords.Get(KeywordId::colon_colon);
    std::wstring rest = trimBlanks(keywords, element.Text());
    while (!rest.empty()) {
        const std::size_t lineFeed = rest.find(L'\n');
        std::wstring line = rest.substr(0, lineFeed);
        rest = lineFeed == std::wstring::npos ? std::wstring() : rest.substr(lineFeed + 1);
        line = trimBlanks(keywords, line);

        // The separator is one character; the file name keeps any further separators.
        const std::size_t first = FindWord(line, separator);
        if (first == std::wstring::npos) {
            continue;
        }
        const std::wstring setName = trimBlanks(keywords, line.substr(0, first));
        const std::wstring fields = trimBlanks(keywords, line.substr(first + 1));
        const std::size_t second = FindWord(fields, separator);
        if (second == std::wstring::npos) {
            continue;
        }
        const std::wstring modelName = trimBlanks(keywords, fields.substr(0, second));
        const std::wstring fileName = trimBlanks(keywords, fields.substr(second + 1));
        if (setName.empty() || modelName.empty() || fileName.empty()) {
            continue;
        }
        // The first line that names a set, and the first that names a model, win.
        if (!state.setNameFiles.emplace(setName, fileName).second) {
            continue;
        }
        if (!state.setModelFiles.emplace(modelName, fileName).second) {
            state.setNameFiles.erase(setName);
            continue;
        }
        state.setModelNames.emplace(setName, modelName);
    }
}

void ReadText(ConversionState &state, CurrentElement &element, const std::wstring &target) {
    const std::wstring text = element.Text();
    if (text.empty()) {
        return;
    }
    // Keyword blanks alone clear the text.
    TextTarget(state, target) = Prepared(state.keywords, text);
}

void ReadSwitch(ConversionState &state, CurrentElement &element, const std::wstring &target) {
    const std::wstring text = element.Text();
    if (text.empty()) {
        return;
    }
    SwitchTarget(state, target) = trimBlanks(state.keywords, text) == kToggle ? kToggle : kRandom;
}

void ReadTemplate(ConversionState &state, CurrentElement &element, const std::wstring &target) {
    const std::wstring text = Prepared(state.keywords, element.Text());
    if (text.empty() || NamesNoCastLetter(state, element, {L"character"})) {
        return;
    }
    StoreTarget(state, target).Register(CharacterKey(state, element), text);
}

void ReadPairTemplate(ConversionState &state, CurrentElement &element) {
    const std::wstring text = Prepared(state.keywords, element.Text());
    if (text.empty() || NamesNoCastLetter(state, element, {L"character1", L"character2"})) {
        return;
    }
    std::wstring key = kAnyCharacter;
    if (element.Has(L"character1") && element.Has(L"character2")) {
        const std::wstring first = CastLetter(state, element.Value(L"character1"));
        const std::wstring second = CastLetter(state, element.Value(L"character2"));
        if (first < second) {
            key = first + second;
        } else if (second < first) {
            key = second + first;
        }
    }
    state.twoshot.Register(key, text);
}

void ReadTitle(ConversionState &state, CurrentElement &element) {
    const KeywordTable &keywords = state.keywords;
    const wchar_t *const attributes[4] = {L"titlefont_ja", L"titlefont_en", L"subtitlefont_ja",
                                          L"subtitlefont_en"};
    for (const wchar_t *attribute : attributes) {
        if (!element.Has(attribute)) {
            return;
        }
    }
    const std::wstring text = Prepared(keywords, element.Text());
    TitleFonts fonts;
    fonts.japaneseTitle = trimBlanks(keywords, element.Value(attributes[0]));
    fonts.englishTitle = trimBlanks(keywords, element.Value(attributes[1]));
    fonts.japaneseSubtitle = trimBlanks(keywords, element.Value(attributes[2]));
    fonts.englishSubtitle = trimBlanks(keywords, element.Value(attributes[3]));
    if (text.empty() || fonts.japaneseTitle.empty() || fonts.englishTitle.empty() ||
        fonts.japaneseSubtitle.empty() || fonts.englishSubtitle.empty()) {
        return;
    }
    state.title.Add(text, fonts);
}

void ReadSelector(ConversionState &state, CurrentElement &element, const std::wstring &target) {
    const std::wstring text = Prepared(state.keywords, element.Text());
    if (!text.empty()) {
        state.selector(target).selector.Add(text);
    }
}

//! The text of a pose or a tag, trimmed and ended by "\n"; empty when the element has no text
//! or no names, or its text is blank.
std::wstring UserEntryText(ConversionState &state, CurrentElement &element) {
    std::wstring text = element.Text();
    if (text.empty() || !element.Has(L"japanesename") || !element.Has(L"englishname")) {
        return std::wstring();
    }
    text = trimBlanks(state.keywords, text);
    if (!text.empty() && text.back() != L'\n') {
        text += L'\n';
    }
    return text;
}

void ReadPose(ConversionState &state, CurrentElement &element) {
    const std::wstring text = UserEntryText(state, element);
    if (text.empty() || NamesNoCastLetter(state, element, {L"character"})) {
        return;
    }
    registerPose(state, element.Value(L"japanesename"), element.Value(L"englishname"), text,
                 CharacterKey(state, element));
}

void ReadTag(ConversionState &state, CurrentElement &element) {
    const std::wstring text = UserEntryText(state, element);
    if (text.empty()) {
        return;
    }
    registerTag(state, element.Value(L"japanesename"), element.Value(L"englishname"), text);
}

void ReadElement(ConversionState &state, CurrentElement &element, const ElementRow &row) {
    switch (row.pattern) {
    case Pattern::NumberOfCharacters:
        ReadNumberOfCharacters(state, element);
        break;
    case Pattern::Model:
        ReadModel(state, element);
        break;
    case Pattern::Set:
        ReadSet(state, element);
        break;
    case Pattern::Text:
        ReadText(state, element, row.target);
        break;
    case Pattern::Switch:
        ReadSwitch(state, element, row.target);
        break;
    case Pattern::Template:
        ReadTemplate(state, element, row.target);
        break;
    case Pattern::PairTemplate:
        ReadPairTemplate(state, element);
        break;
    case Pattern::Title:
        ReadTitle(state, element);
        break;
    case Pattern::Selector:
        ReadSelector(state, element, row.target);
        break;
    case Pattern::Pose:
        ReadPose(state, element);
        break;
    case Pattern::Tag:
        ReadTag(state, element);
        break;
    }
}

//! Every element whose parent is a staging element, in document order.
void Walk(ConversionState &state, qorv::XMLParser &xml, const ElementProbe &probe) {
    CurrentElement element(xml);
    std::map<std::wstring, std::int32_t> read; // elements of each name so far
    while (xml.Read()) {
        if (xml.GetNodeType() != qorv::XMLParser::NODE_ELEMENT ||
            !xml.IsEqualTagName(kStaging, 1)) {
            continue;
        }
        const wchar_t *tag = xml.GetTagName(0);
        const ElementRow *row = tag != nullptr ? FindRow(tag) : nullptr;
        if (row == nullptr) {
            continue;
        }
        if (probe) {
            probe(row->name);
        }
        element.name = row->name;
        element.index = ++read[row->name];
        ReadElement(state, element, *row);
    }
}

// ---------------------------------------------------------------------------------------------
// Failures.

//! The keyword text as Shift-JIS, cut at a character boundary to what a host shows.
std::string NarrowMessage(const std::wstring &text) {
    std::string message;
    for (const wchar_t c : text) {
        std::string one;
        CodePage::FromWide(CodePage::kShiftJis, &c, 1, one);
        if (message.size() + one.size() > kMessageLimit) {
            break;
        }
        message += one;
    }
    return message;
}

//! Turns the exception being handled into the reader's: an engine exception gets this place
//! appended; a shortage of memory, and anything that is no standard exception (the XML
//! library's among them), gets the keyword text; another standard exception keeps its text.
//! Must be called from a handler.
[[noreturn]] void ThrowReaderFailure(const KeywordTable &keywords, KeywordId message, int line) {
    try {
        throw;
    } catch (qorv::QorvException &caught) {
        throw qorv::QorvException(caught.AddLocation(__FILE__, line));
    } catch (const std::bad_alloc &) {
        throw qorv::QorvException(__FILE__, line, NarrowMessage(keywords.Get(message)).c_str());
    } catch (const std::exception &caught) {
        throw qorv::QorvException(__FILE__, line, caught.what());
    } catch (...) {
        // Thread cancellation carries no C++ object and must go on unchanged.
        if (::abi::__cxa_current_exception_type() == nullptr) {
            throw;
        }
        throw qorv::QorvException(__FILE__, line, NarrowMessage(keywords.Get(message)).c_str());
    }
}

//! Reads the staging document, taken over by the reader (a refused one costs the library's
//! reading beside the wide text, not copies of the document as well); a document the reader
//! refuses throws with the reader's line, its line counted in the staging text.
qorv::XMLParser *ReadStaging(std::string &&document) {
    qorv::XmlRefusal refusal;
    try {
        return new qorv::XMLParser(std::move(document), qorv::XmlBounds(), &refusal);
    } catch (...) {
        if (!refusal.Refused()) {
            throw;
        }
    }
    refusal.line = refusal.line > 1 ? refusal.line - 1 : 1; // below the declaration put before it
    throw std::runtime_error(qorv::XmlRefusalLine("staging", refusal));
}

} // namespace

void readFilDescription(ConversionState &state, const std::wstring &staging) {
    readFilDescription(state, staging, ElementProbe());
}

void readFilDescription(ConversionState &state, const std::wstring &staging,
                        const ElementProbe &probe) {
    // The whole document is parsed before anything is stored: a text that does not parse
    // leaves the state as it was. The staging text is read where it lies, never copied wide.
    struct Reading {
        ConversionState &state;
        ~Reading() { state.stagingText = std::wstring_view(); }
    } reading{state};
    state.stagingText = staging;
    state.modelElementsRead = 0;
    state.stagingCursors.clear();
    state.stagingCountedTo = 0;
    state.stagingLineEnds = 0;
    std::unique_ptr<qorv::XMLParser> xml;
    try {
        std::string document;
        CodePage::FromWide(CodePage::kUtf8, kDeclaration, std::wcslen(kDeclaration), document);
        // Straight after the declaration, in the one buffer the reader takes over, with room
        // for the terminating zero byte that is handed on with the text.
        CodePage::AppendUtf8FromWide(staging.data(), staging.size(), document, 1);
        if (document.size() >= UINT_MAX) {
            throw std::length_error("The staging description is too long.");
        }
        document.push_back('\0');
        xml.reset(ReadStaging(std::move(document)));
    } catch (...) {
        ThrowReaderFailure(state.keywords, KeywordId::fail_create_xmlparser, __LINE__);
    }

    try {
        Walk(state, *xml, probe);
        if (state.lastCharacterLetter == 0) {
            state.lastCharacterLetter = kDefaultLastLetter;
        }
        registerBuiltInDefaults(state);
    } catch (...) {
        // What the walk stored stays; the reader goes first.
        xml.reset();
        ThrowReaderFailure(state.keywords, KeywordId::fail_analyze_xml, __LINE__);
    }
}

void registerPose(ConversionState &state, std::wstring japaneseName, std::wstring englishName,
                  std::wstring text, std::wstring characterKey) {
    // A later pose of the same name takes the newer English name; the earlier English name
    // keeps its templates.
    state.userDirectionNames[japaneseName] = englishName;
    const std::wstring letter = characterKey.substr(0, 1);
    state.userDirectionTable[englishName][letter] = splitLines(state.keywords, text);
}

void registerTag(ConversionState &state, std::wstring japaneseName, std::wstring englishName,
                 std::wstring text) {
    // The first tag of a name wins; a tag whose English name is taken is refused whole.
    if (!state.userTagNames.emplace(japaneseName, englishName).second) {
        return;
    }
    if (state.userTagTable.count(englishName) != 0) {
        state.userTagNames.erase(japaneseName);
        return;
    }
    state.userTagTable.emplace(englishName, splitLines(state.keywords, text));
}

std::vector<std::wstring> descriptionElementNames() {
    std::vector<std::wstring> names;
    for (const ElementRow &row : ElementTable()) {
        names.push_back(row.name);
    }
    return names;
}

} // namespace plover
