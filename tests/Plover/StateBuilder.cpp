/*
 * Builds the input state of conversion tests by writing straight into a ConversionState that the
 * builder refers to but does not own. The methods return the builder itself, so a test chains
 * them, and they take effect in the order written. Model settings pass through Casting on their
 * way into the name tables, so they never arrive there without text. Defaults fills in what is
 * still missing, so it belongs after Cast, the models and the templates.
 */
#include "StateBuilder.h"

#include "PloverTestSupport.h"

namespace plovertest {

const wchar_t *const kDefaultTalkTemplate =
    L"character: talk(name=$1, text=\"$2\", lipsync=$3, caption=\"$4\", speed=$5, pitch=$6, "
    L"intonation=$7, volume=$8, wait=$9)\n";

namespace {

//! A model element casts its letter by a casting line; a model made here without text gets one.
plover::ModelSettings Casting(wchar_t letter, const std::wstring &name,
                              const plover::ModelSettings &given) {
    plover::ModelSettings settings = given;
    // Text that came with the settings stays as given. For letter B and name M2 the line made here
    // is "character: casting( name=B, model=M2 )", so a model declared under two names gets a
    // different line in each table.
    if (settings.text.empty())
        settings.text =
            std::wstring(L"character: casting( name=") + letter + L", model=" + name + L" )\n";
    return settings;
}

} // namespace

plover::ModelSettings DefaultModel() {
    plover::ModelSettings settings;
    settings.hiplevel = L"N/A";
    settings.hipposition = L"N/A";
    settings.lipsync = L"1.0";
    settings.speed = L"1.0";
    settings.pitch = L"1.0";
    settings.intonation = L"1.0";
    settings.volume = L"1.0";
    return settings;
}

// This overwrites the keywords of the state, so a test with its own keyword.ini must load it after
// the builder is constructed.
StateBuilder::StateBuilder(plover::ConversionState &state) : state_(state) {
    state_.keywords = ShippedKeywords();
    state_.lastCharacterLetter = L'B';
}

StateBuilder &StateBuilder::Cast(wchar_t last) {
    state_.lastCharacterLetter = last;
    return *this;
}

// Runs to Z whatever the cast is, and leaves lastCharacterLetter alone.
StateBuilder &StateBuilder::ElementForEveryLetter() {
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        if (state_.currentModelByCharacter.count(letter) == 0)
            Model(letter, L"staged", L"staged", DefaultModel(), true);
    }
    return *this;
}

StateBuilder &StateBuilder::Model(wchar_t letter, const std::wstring &japaneseName,
                                  const std::wstring &englishName,
                                  const plover::ModelSettings &settings, bool current) {
    JapaneseModel(letter, japaneseName, settings);
    EnglishModel(letter, englishName, settings);
    if (current || state_.currentModelByCharacter.count(letter) == 0) {
        // A model declared default is kept under its English name, the first one under its
        // Japanese name.
        state_.currentModelByCharacter[letter] = current ? englishName : japaneseName;
    }
    return *this;
}

// Does not touch the current model, so a letter declared this way needs Current as well, or
// Defaults will give it a second model.
StateBuilder &StateBuilder::JapaneseModel(wchar_t letter, const std::wstring &name,
                                          const plover::ModelSettings &settings) {
    state_.settingsByJapaneseName[letter][name] = Casting(letter, name, settings);
    return *this;
}

StateBuilder &StateBuilder::EnglishModel(wchar_t letter, const std::wstring &name,
                                         const plover::ModelSettings &settings) {
    state_.settingsByEnglishName[letter][name] = Casting(letter, name, settings);
    return *this;
}

StateBuilder &StateBuilder::Current(wchar_t letter, const std::wstring &name) {
    state_.currentModelByCharacter[letter] = name;
    return *this;
}

StateBuilder &StateBuilder::Talk(const std::wstring &key, const std::wstring &text) {
    state_.talk.store.Register(key, text);
    return *this;
}

StateBuilder &StateBuilder::SubimageTalk(const std::wstring &key, const std::wstring &text) {
    state_.subimagetalk.store.Register(key, text);
    return *this;
}

StateBuilder &StateBuilder::TalkSwitch(const std::wstring &text) {
    state_.talk.switchText = text;
    return *this;
}

StateBuilder &StateBuilder::SubimageTalkSwitch(const std::wstring &text) {
    state_.subimagetalk.switchText = text;
    return *this;
}

StateBuilder &StateBuilder::Defaults() {
    for (plover::SwitchedStore *store : {&state_.talk, &state_.subimagetalk}) {
        // Templates under single letters do not count here: a store with just "A" still gets the
        // default under "$".
        if (store->store.Count(L"$") == 0) {
            store->store.Register(L"$", kDefaultTalkTemplate);
        }
        if (store->switchText.empty()) {
            store->switchText = L"random";
        }
    }
    // With the cast at B this makes mA/MA and mB/MB, and the current models are the Japanese names
    // mA and mB.
    for (wchar_t letter = L'A'; letter <= state_.lastCharacterLetter; ++letter) {
        if (state_.currentModelByCharacter.count(letter) == 0) {
            Model(letter, L"m" + std::wstring(1, letter), L"M" + std::wstring(1, letter));
        }
    }
    return *this;
}

StateBuilder &StateBuilder::Pose(const std::wstring &japaneseName,
                                 const std::wstring &englishName) {
    state_.userDirectionNames[japaneseName] = englishName;
    return *this;
}

} // namespace plovertest
