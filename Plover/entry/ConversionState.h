#pragma once
// Everything one conversion reads and changes, made fresh for every call of fil_process: the
// keyword table and settings, the template stores and selectors with their switch texts, the
// character tables, the texts and tables of the staging description, and the entry's own
// counters and flags.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "entry/CommandTemplateStore.h"
#include "entry/KeywordTable.h"
#include "entry/QorvIniPlover.h"
#include "entry/RandomGenerator.h"
#include "entry/TemplateSelector.h"

namespace plover {

//! A command template store and its switch text ("toggle", "random", or empty before the
//! description is read).
struct SwitchedStore {
    CommandTemplateStore store;
    std::wstring switchText;
    //! Get with the store's own switch text.
    std::wstring Get(const std::wstring &key, RandomGenerator &random) {
        return store.Get(key, switchText, random);
    }
};

struct SwitchedSelector {
    TemplateSelector selector;
    std::wstring switchText;
};

//! The texts of one model_for_char element of the staging description.
struct ModelSettings {
    std::wstring text;
    std::wstring hiplevel;
    std::wstring hipposition;
    std::wstring lipsync;
    std::wstring speed;
    std::wstring pitch;
    std::wstring intonation;
    std::wstring volume;
    //! The voice types the cast speaks with when the text gives none: one for a Japanese
    //! text, one for any other; empty leaves the model's own voice.
    std::wstring voicetypeJa;
    std::wstring voicetypeEn;
};

//! One character's models by model name.
typedef std::map<std::wstring, ModelSettings> CharacterSettings;

//! Per character letter: the automatic-gesture flag and the talk speed.
struct CharacterTable {
    std::map<std::wstring, bool> autoGesture;  //!< "A" to "Z", all off at the start
    std::map<wchar_t, std::wstring> talkSpeed; //!< 'A' to 'Z', all "1.0" at the start
    CharacterTable();
};

//! The four scene switches; the values here are those after resetSceneFlags.
struct SceneSwitches {
    bool openingOn = true;
    bool endingOn = true;
    std::int32_t initialLighting = -1; //!< -1 none, 0 daylight, 1 night, 2 candlelight, 3 off
    bool bodyStarted = false;
};

class ConversionState {
public:
    //! The 43 character-direction stores and closeup, by element name of the description.
    static const wchar_t *const kDirectionStoreNames[44];
    //! The eight plain selectors (title has its own), by element name.
    static const wchar_t *const kSelectorNames[8];
    //! The off, lighting and camera texts, by element name.
    static const wchar_t *const kSceneTextNames[13];

    ConversionState();

    //! A direction store or closeup by element name; throws std::out_of_range for another name.
    SwitchedStore &store(const std::wstring &name) { return stores_.at(name); }
    //! A plain selector by element name; throws std::out_of_range for another name.
    SwitchedSelector &selector(const std::wstring &name) { return selectors_.at(name); }
    //! An off, lighting or camera text by element name; throws std::out_of_range otherwise.
    std::wstring &sceneText(const std::wstring &name) { return sceneTexts_.at(name); }
    //! Null for names that are none of the above.
    SwitchedStore *findStore(const std::wstring &name);
    SwitchedSelector *findSelector(const std::wstring &name);
    std::wstring *findSceneText(const std::wstring &name);

    // Loaded at the start of the conversion.
    KeywordTable keywords;
    qorv::QorvIniPlover settings;
    RandomGenerator random;

    // The entry's counters and the title state of tag lines.
    std::int32_t lineNumber = 0;
    std::int32_t titleCount = 0;
    std::int32_t pendingTitleLine = 0;
    std::int32_t pendingSubtitleLine = 0;
    TitleFonts titleFonts; //!< the fonts of the last title choice

    //! Whether the script carries the FIL line marks and the notes about the text; the notes
    //! of the line being converted wait in `notes` until its mark is written.
    bool lineMarks = false;
    std::wstring notes;
    //! Set by a direction builder that could not build the direction it was given.
    bool directionRefused = false;
    //! The staging text being read (while it is read), and the model elements the reader has
    //! met in it: where a value it refuses stands.
    std::wstring_view stagingText;
    std::int32_t modelElementsRead = 0;
    //! Where the staging's element of each name last looked up stands (its count from 1 and its
    //! place), and how many line ends precede a place already counted to: elements are looked
    //! up in reading order, so every lookup goes on from the last and the text is walked once.
    struct StagingCursor {
        std::int32_t index = 0;
        std::size_t at = 0;
    };
    std::map<std::wstring, StagingCursor> stagingCursors;
    std::size_t stagingCountedTo = 0;
    std::int32_t stagingLineEnds = 0;
    //! Set by the scene builder for a direction it knows that has nothing to do now (a super
    //! off with none shown, a shot the staging or the cast does not give): no note.
    bool directionIdle = false;
    //! The line's speaker is not cast and A stands in for it, which the line's note tells: a
    //! look of the stand-in at A itself is that speaker's look at A, and says nothing more.
    bool speakerStoodIn = false;

    // Shown flags and picture counters.
    bool mainImageShown = false;
    bool pictureShown = false;
    bool bgPictureShown = false;
    bool rightPictureShown = false;
    bool leftPictureShown = false;
    bool rightSuperShown = false;
    bool leftSuperShown = false;
    std::int32_t pictureCount = 0;
    std::int32_t bgPictureCount = 0;
    //! How far tag lines have searched the body for the main image base, and whether they found
    //! it: the body only grows behind the search.
    std::size_t mainImageBaseSearched = 0;
    bool mainImageBaseInBody = false;

    SceneSwitches scene;

    // Stores and selectors that are not looked up by name.
    SwitchedStore talk;
    SwitchedStore subimagetalk;
    PairCommandTemplateStore twoshot;
    std::wstring twoshotSwitch;
    TitleSelector title;
    std::wstring titleSwitch;

    // Texts of the staging description.
    std::wstring setting;
    std::wstring opening;
    std::wstring ending;

    // Set tables.
    std::map<std::wstring, std::wstring> setModelNames; //!< set name -> set model name
    std::map<std::wstring, std::wstring> setModelFiles; //!< set model name -> file name
    std::map<std::wstring, std::wstring> setNameFiles;  //!< set name -> file name
    std::wstring initialSetName;

    // Cast.
    wchar_t lastCharacterLetter = 0;
    CharacterTable characters;
    std::map<wchar_t, std::wstring> currentModelByCharacter;
    std::map<wchar_t, CharacterSettings> settingsByJapaneseName;
    std::map<wchar_t, CharacterSettings> settingsByEnglishName;
    bool autoCameraSwitching = false;
    //! The speaker of the last talk whose caption the next shot takes away (empty: none), and
    //! whether that talk went on without waiting for its speech, which the shot then waits for.
    std::wstring captionSpeaker;
    bool captionStillSpoken = false;
    //! A spoken line of the text has kana or kanji: the cast takes its Japanese voice types.
    bool japaneseText = false;

    // User-defined directions and tags.
    std::map<std::wstring, std::wstring> userDirectionNames; //!< user-language name -> name
    //! direction name -> template per character letter ("A" to "Z") or "$"
    std::map<std::wstring, std::map<std::wstring, std::wstring>> userDirectionTable;
    std::map<std::wstring, std::wstring> userTagNames; //!< user-language name -> tag name
    std::map<std::wstring, std::wstring> userTagTable; //!< tag name -> script text

private:
    std::map<std::wstring, SwitchedStore> stores_;
    std::map<std::wstring, SwitchedSelector> selectors_;
    std::map<std::wstring, std::wstring> sceneTexts_;
};

//! The automatic-gesture flag of a character name "A" to "Z"; false for any other name.
bool isAutoGestureOn(const ConversionState &state, const std::wstring &name);

//! Notes something about the FIL line being converted, for the script's reader: `kind` is a
//! word the engine knows, `text` what the writer wrote. Nothing without line marks.
void addNote(ConversionState &state, const wchar_t *kind, const std::wstring &text);

//! Records that the body has begun: a talk line or a character direction was built.
void markBodyStarted(ConversionState &state);

//! Opening and ending on, no initial lighting, body not started.
void resetSceneFlags(ConversionState &state);
//! -1 for none, else 0 daylight, 1 night, 2 candlelight, 3 light off.
std::int32_t getInitialLighting(const ConversionState &state);
bool isOpeningOn(const ConversionState &state);
bool isEndingOn(const ConversionState &state);

} // namespace plover
