// The character directions that change converter state or write their own line: talk speed,
// sound file, voice type, gesture switching and the character's model. None is wrapped.
#include <cwchar>

#include "directions/CharacterDirectionBuilder.h"
#include "directions/DirectionCanonical.h"
#include "directions/DirectionForms.h"
#include "directions/TemplateDirections.h"
#include "entry/ConversionState.h"
#include "entry/FilText.h"

namespace plover {

namespace {

typedef qorv::QorvIniPlover Settings;

// One row per talk speed word. The word selects the row, the setting names the entry read from the
// settings file, and the comment completes the line written to the script.
struct TalkSpeedDirection {
    const wchar_t *word;
    Settings::E_TALK_SPEED setting;
    const wchar_t *comment; //!< the end of the comment line
};

// Rows are tried from the top and the first whose word begins the direction wins. No word here
// begins another, so their order is free; a new word that extends an existing one must stand above
// it.
const TalkSpeedDirection kTalkSpeeds[] = {
    {L"speak normally", Settings::E_SPEAK_NORMALLY, L" talk speed to normal.\n"},
    {L"speak slow", Settings::E_SPEAK_SLOW, L" talk speed to slow.\n"},
    {L"speak very slow", Settings::E_SPEAK_VERY_SLOW, L" talk speed to very slow.\n"},
    {L"speak fast", Settings::E_SPEAK_FAST, L" talk speed to fast.\n"},
    {L"speak very fast", Settings::E_SPEAK_VERY_FAST, L" talk speed to very fast.\n"},
};

// Compared as whole strings by isVoiceTypeName, so "man" and "man_ja" are separate entries and the
// order has no effect.
const wchar_t *const kVoiceTypes[] = {
    L"man_ja",      L"woman_ja",    L"youngman_ja",   L"youngwoman_ja", L"oldman_ja",
    L"oldwoman_ja", L"boy_ja",      L"girl_ja",       L"littlekid_ja",  L"man_en",
    L"woman_en",    L"youngman_en", L"youngwoman_en", L"oldman_en",     L"oldwoman_en",
    L"boy_en",      L"girl_en",     L"littlekid_en",  L"man",           L"woman",
    L"youngman",    L"youngwoman",  L"oldman",        L"oldwoman",      L"boy",
    L"girl",        L"littlekid"};

const wchar_t *const kSoundFile = L"soundfile";
const wchar_t *const kVoiceType = L"voicetype";
const wchar_t *const kCharacter = L"character";
const wchar_t *const kCaption = L"caption";

//! True when the direction is the word alone or the word, a comma and valid parameters.
bool isPlainOrParameterForm(const KeywordTable &keywords, const std::wstring &direction,
                            const std::wstring &word) {
    // Compares lengths only: the caller has already matched the word at the start of the
    // direction, so equal length means nothing follows it.
    if (direction.size() == word.size()) {
        return true;
    }
    DirectionParameters unused;
    // The parameters are read just to prove the form valid. Their values are dropped, and a
    // malformed suffix makes the caller refuse the direction.
    return readParameterSuffix(keywords, direction.substr(word.size()), unused);
}

//! The text behind a word that must be followed by a colon, trimmed; false without the colon.
bool readAfterColon(const KeywordTable &keywords, const std::wstring &direction,
                    const wchar_t *word, std::wstring &rest) {
    // The direction must already begin with the word; a shorter string would make substr throw.
    rest = trimBlanks(keywords, direction.substr(std::wcslen(word)));
    if (!beginsWithColon(keywords, rest)) {
        return false;
    }
    // Drops the colon as a single character. The rest may come out empty and the result is still
    // true, so callers must cope with an empty value.
    rest = trimBlanks(keywords, rest.substr(1));
    return true;
}

//! The speed of the character's current model, else the settings file's normal speed.
std::wstring normalTalkSpeed(const ConversionState &state, wchar_t letter) {
    // Looks in the Japanese names first, then in the English ones. A model found with an empty
    // speed counts as not found, so the search goes on, at last to the settings file. A character
    // without a current model goes straight there.
    const auto current = state.currentModelByCharacter.find(letter);
    if (current != state.currentModelByCharacter.end()) {
        const ModelSettings *model =
            findModelSettings(state.settingsByJapaneseName, letter, current->second);
        if (model != nullptr && !model->speed.empty()) {
            return model->speed;
        }
        model = findModelSettings(state.settingsByEnglishName, letter, current->second);
        if (model != nullptr && !model->speed.empty()) {
            return model->speed;
        }
    }
    return state.settings.Get(Settings::E_SPEAK_NORMALLY);
}

E_DIRECTION_OUTCOME talkSpeed(ConversionState &state, const TalkSpeedDirection &speed,
                              const std::wstring &letter, const std::wstring &direction,
                              std::wstring &text) {
    // Only the normal speed depends on the model; the slow and fast ones are the same for the
    // whole cast.
    const std::wstring value = speed.setting == Settings::E_SPEAK_NORMALLY
                                   ? normalTalkSpeed(state, letter[0])
                                   : state.settings.Get(speed.setting);
    if (!isPlainOrParameterForm(state.keywords, direction, speed.word)) {
        return E_DIRECTION_REFUSED;
    }
    // With a cast up to B, a direction for C passes the form check but stores no speed and leaves
    // the text as the caller handed it over, while the outcome is still "built".
    if (letter[0] >= L'A' && letter[0] <= state.lastCharacterLetter) {
        state.characters.talkSpeed[letter[0]] = value;
        text = L"// set character " + letter + speed.comment;
    }
    return E_DIRECTION_BUILT;
}

// The ASCII bracket is accepted whatever the keyword table holds; from the table only the first
// character of the entry counts.
bool isClosingBracket(const KeywordTable &keywords, wchar_t c) {
    const std::wstring &closing = keywords.Get(KeywordId::toji_kakko);
    return c == L')' || (!closing.empty() && c == closing[0]);
}

E_DIRECTION_OUTCOME soundFile(ConversionState &state, const std::wstring &letter,
                              const std::wstring &direction, std::wstring &text) {
    const KeywordTable &keywords = state.keywords;
    std::wstring rest;
    if (!readAfterColon(keywords, direction, kSoundFile, rest)) {
        return E_DIRECTION_REFUSED;
    }
    // Parameters: the first touten3 character behind which a valid parameter list follows.
    DirectionParameters parameters;
    const std::wstring &touten3 = keywords.Get(KeywordId::touten3);
    // The search starts at index 1, so at least one character is left for the file name. A
    // separator with no valid list behind it is passed over and stays part of the name.
    for (std::size_t p = touten3.empty() ? std::wstring::npos : rest.find_first_of(touten3, 1);
         p != std::wstring::npos; p = rest.find_first_of(touten3, p + 1)) {
        if (readParameterList(keywords, rest.substr(p + 1), parameters)) {
            rest = trimBlanks(keywords, rest.substr(0, p));
            break;
        }
    }
    // Caption clause: an opening bracket whose text holds the caption word and a colon.
    std::wstring file = rest;
    std::wstring caption;
    const std::wstring &openings = keywords.Get(KeywordId::kakko_kakko);
    // A caption clause must close the text. Without a closing bracket at the very end, brackets
    // are treated as part of the file name.
    if (!rest.empty() && isClosingBracket(keywords, rest.back()) && !openings.empty()) {
        const std::wstring &captionWord = keywords.Get(KeywordId::caption);
        const std::wstring &colon = keywords.Get(KeywordId::colon);
        for (std::size_t p = rest.find_first_of(openings, 1); p != std::wstring::npos;
             p = rest.find_first_of(openings, p + 1)) {
            std::wstring clause = trimBlanks(keywords, rest.substr(p + 1));
            if (FindWord(clause, captionWord) != std::wstring::npos) {
                clause = trimBlanks(keywords, clause.substr(captionWord.size()));
            } else if (clause.find(kCaption) != std::wstring::npos) {
                clause = trimBlanks(keywords, clause.substr(std::wcslen(kCaption)));
            } else {
                continue;
            }
            if (clause.find(L':') == std::wstring::npos &&
                FindWord(clause, colon) == std::wstring::npos) {
                continue;
            }
            // Cuts the first character, the colon, and the last, the closing bracket: ": hi)" has
            // 5 characters, substr(1, 3) gives " hi", trimmed to "hi". The size test comes first
            // because size() - 2 is unsigned and would wrap on shorter text.
            caption = clause.size() < 2 ? std::wstring()
                                        : trimBlanks(keywords, clause.substr(1, clause.size() - 2));
            file = trimBlanks(keywords, rest.substr(0, p));
            break;
        }
    }
    // Both go between double quotes: a double quote in either would end its value early.
    escapeQuotes(caption);
    escapeQuotes(file);
    text = L"character: talkfile( name=" + letter + L", filename=\"" + file + L"\"";
    // Lip sync and wait are written only when given, whereas the caption is always written, empty
    // if there was none.
    if (!parameters.degree.empty()) {
        text += L", lipsync=" + parameters.degree;
    }
    text += L", caption=\"" + caption + L"\"";
    if (!parameters.wait.empty()) {
        text += L", wait=" + parameters.wait;
    }
    text += L" )\n";
    return E_DIRECTION_BUILT;
}

E_DIRECTION_OUTCOME voiceType(ConversionState &state, const std::wstring &letter,
                              const std::wstring &direction, std::wstring &text) {
    const KeywordTable &keywords = state.keywords;
    std::wstring rest;
    if (!readAfterColon(keywords, direction, kVoiceType, rest)) {
        return E_DIRECTION_REFUSED;
    }
    std::size_t commaLength = 0;
    const std::size_t comma = findComma(keywords, rest, commaLength);
    std::wstring voice = trimBlanks(keywords, rest.substr(0, comma));
    // Rewrites the name in place before the check, so both the check and the script line use the
    // canonical spelling.
    toCanonicalDirection(state, voice);
    if (!isVoiceTypeName(voice)) {
        return E_DIRECTION_REFUSED;
    }
    DirectionParameters unused;
    // Without a comma substr(0, npos) has taken the whole rest as the name, and there is no list
    // to check.
    if (comma != std::wstring::npos &&
        !readParameterList(keywords, rest.substr(comma + 1), unused)) {
        return E_DIRECTION_REFUSED;
    }
    text = L"character: setvoice( name=" + letter + L", voicetype=" + voice + L" )\n";
    return E_DIRECTION_BUILT;
}

E_DIRECTION_OUTCOME gesture(ConversionState &state, const std::wstring &letter,
                            const std::wstring &direction, const wchar_t *word, bool on,
                            std::wstring &text) {
    if (!isPlainOrParameterForm(state.keywords, direction, word)) {
        return E_DIRECTION_REFUSED;
    }
    // Set only once the form has been accepted, so a refused direction leaves the switch as it
    // was.
    state.characters.autoGesture[letter] = on;
    text = L"character: autogesture(name=" + letter + (on ? L", switch=on)\n" : L", switch=off)\n");
    return E_DIRECTION_BUILT;
}

E_DIRECTION_OUTCOME characterModel(ConversionState &state, const std::wstring &letter,
                                   const std::wstring &direction, std::wstring &text) {
    std::wstring model;
    if (!readAfterColon(state.keywords, direction, kCharacter, model)) {
        return E_DIRECTION_REFUSED;
    }
    const wchar_t key = letter[0];
    // The English names are consulted only when the Japanese ones lack the model, so an entry
    // found there wins even if its speed is empty.
    const ModelSettings *settings = findModelSettings(state.settingsByJapaneseName, key, model);
    if (settings == nullptr) {
        settings = findModelSettings(state.settingsByEnglishName, key, model);
    }
    if (settings == nullptr) {
        // A model the staging does not hold: the character stays as it is, and is told so.
        addNote(state, L"model", model);
        return E_DIRECTION_REFUSED;
    }
    // Reached only for a model found in the settings. The unescaped name is stored because it is
    // the lookup key for later "speak normally" and "sit" directions; escaping it first would make
    // names with quotes miss.
    state.currentModelByCharacter[key] = model;
    // The new model's speed replaces any speed set by an earlier talk speed direction.
    state.characters.talkSpeed[key] = settings->speed;
    escapeQuotes(model);
    text = L"// set the model of character " + letter + L" to \"" + model + L"\".\n";
    return E_DIRECTION_BUILT;
}

} // namespace

// The first word that begins the direction decides: its handler's outcome is returned even when it
// refuses, and no later word is tried. "Unmatched" means that none of the words fits, which
// differs from a known word in a bad form.
E_DIRECTION_OUTCOME buildStateDirection(ConversionState &state, const std::wstring &letter,
                                        const std::wstring &direction, std::wstring &text) {
    for (const TalkSpeedDirection &speed : kTalkSpeeds) {
        if (HasWordAt(direction, speed.word)) {
            return talkSpeed(state, speed, letter, direction, text);
        }
    }
    if (HasWordAt(direction, kSoundFile)) {
        return soundFile(state, letter, direction, text);
    }
    if (HasWordAt(direction, kVoiceType)) {
        return voiceType(state, letter, direction, text);
    }
    if (HasWordAt(direction, L"auto gesture")) {
        return gesture(state, letter, direction, L"auto gesture", true, text);
    }
    if (HasWordAt(direction, L"manual gesture")) {
        return gesture(state, letter, direction, L"manual gesture", false, text);
    }
    if (HasWordAt(direction, kCharacter)) {
        return characterModel(state, letter, direction, text);
    }
    return E_DIRECTION_UNMATCHED;
}

bool isVoiceTypeName(const std::wstring &name) {
    for (const wchar_t *known : kVoiceTypes) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

} // namespace plover
