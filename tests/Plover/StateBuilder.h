#pragma once
// Fills a conversion state by hand, as the staging description would: cast, models, talk
// templates, switch texts and user poses. Tests use it until (and besides) the description
// reader.
#include <string>

#include "entry/ConversionState.h"

namespace plovertest {

//! The built-in talk template of the staging description.
extern const wchar_t *const kDefaultTalkTemplate;

//! Model settings as the description reader makes them when an element gives no attributes:
//! hip values "N/A", the voice values and the speed "1.0".
plover::ModelSettings DefaultModel();

class StateBuilder {
public:
    //! Loads the shipped keyword.ini into the state and sets the cast to "A" and "B".
    explicit StateBuilder(plover::ConversionState &state);

    //! The cast is "A" to `last`.
    StateBuilder &Cast(wchar_t last);
    //! A model element (DefaultModel, named "staged") for every letter that has none, so that
    //! the cast is A to the last letter Cast gives, as a staging's elements make it.
    StateBuilder &ElementForEveryLetter();
    //! Declares a model for the letter under both names; the first model of a letter (or one
    //! with `current`) becomes the letter's current model, under `currentName` when given (the
    //! Japanese name otherwise).
    StateBuilder &Model(wchar_t letter, const std::wstring &japaneseName,
                        const std::wstring &englishName,
                        const plover::ModelSettings &settings = DefaultModel(),
                        bool current = false);
    //! Only the Japanese or only the English table gets the model.
    StateBuilder &JapaneseModel(wchar_t letter, const std::wstring &name,
                                const plover::ModelSettings &settings);
    StateBuilder &EnglishModel(wchar_t letter, const std::wstring &name,
                               const plover::ModelSettings &settings);
    //! The letter's current model name.
    StateBuilder &Current(wchar_t letter, const std::wstring &name);
    //! Registers a template in the talk or subimagetalk store under "A".."Z" or "$".
    StateBuilder &Talk(const std::wstring &key, const std::wstring &text);
    StateBuilder &SubimageTalk(const std::wstring &key, const std::wstring &text);
    StateBuilder &TalkSwitch(const std::wstring &text);
    StateBuilder &SubimageTalkSwitch(const std::wstring &text);
    //! What the description reader leaves at least: the default talk template under "$" in
    //! both talk stores, both switches "random" unless set, and model "m" + letter ("M" + letter in
    //! English) for every cast letter without one.
    StateBuilder &Defaults();
    //! A user pose: user-language name -> direction name.
    StateBuilder &Pose(const std::wstring &japaneseName, const std::wstring &englishName);

private:
    plover::ConversionState &state_;
};

} // namespace plovertest
