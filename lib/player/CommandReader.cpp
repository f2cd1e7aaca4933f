/*
 * Turns the parameters of one parsed script line into numbers, words, times, sound levels and
 * paths, and logs a warning for a value it cannot use. A key becomes a slot index through Lookfor;
 * a numeric read then passes Meant, which swaps a misplaced word for the template's default, and,
 * for digits, InRange and TellUnit. Timed applies its own rule before those two. The readers share
 * m_told, one bit a slot, so a value read several times gives the same result each time but is
 * warned about once. Bounded sets m_unwaited, which changes what Wait and Waits answer, so a
 * handler has to call it before it reads the wait flag.
 */
#include "player/CommandReader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/FileHelpers.h"
#include "foundation/FileSearch.h"
#include "foundation/FiniteNumbers.h"
#include "foundation/Log.h"
#include "player/CommandRanges.h"
#include "player/CommandUnits.h"
#include "platform/ReadOpen.h"
#include "script/Parser.h"
#include "script/ParserTables.h"
#include "script/ScriptPlace.h"

namespace qorv {

namespace {

// The values are also the results: Switch compares them with 0, and OnOff passes the fallback -1,
// which no row holds, so an unknown word there is told as ignored.
const CommandWord kOnOff[] = {{"on", 1}, {"off", 0}};
// Level uses these rows just to recognise a word and to name the fallback 0 as "on" in the
// warning; the values themselves are dropped there.
const CommandWord kLevelWords[] = {{"on", 0}, {"off", 1}, {"bg", 2}};
// A sound level as a factor or in decibels, as the guide writes it.
const CHAR8 *const kSoundLevelRange = "0 to 1, or -100dB to 0dB";

// Messages of the player's class about a line's values.
const unsigned int kUnusableTime = 30;
const unsigned int kNotANumber = 31;
const unsigned int kUnknownWordCounts = 32;
const unsigned int kUnknownWordIgnored = 33;
const unsigned int kNoExpression = 34;
const unsigned int kUnitNotTaken = 35;
const unsigned int kNoAction = 36;
const unsigned int kNoJoint = 37;
const unsigned int kCaptionWithoutText = 38;
const unsigned int kNoSuchFile = 39;
const unsigned int kOutOfRange = 40;
const unsigned int kTooLarge = 41;
const unsigned int kNotWaited = 42;
const unsigned int kRequiredNotWritten = 44;
// Takes one argument more than kUnitNotTaken, the list of units the key does take. The arguments
// of a Log call belong to its message number, so the two change together.
const unsigned int kUnitNotAmong = 47;
const unsigned int kLevelOutOfRange = 71;

// A transparent value counts as a word too: Timed refuses it, and Meant replaces it where the
// template takes a number.
bool IsWordType(const SParameter &slot) {
    return slot.type == E_LETTER_TYPE_STRING || slot.type == E_LETTER_TYPE_TRANSPARENT;
}

//! A number written in digits (with a unit or not); colour codes and words are not.
bool IsDigitsType(std::int32_t type) {
    // A type missing from this list passes through Numeric with neither a range check nor a unit
    // check.
    switch (type) {
    case E_LETTER_TYPE_NUMBER:
    case E_LETTER_TYPE_PERCENT:
    case E_LETTER_TYPE_SECOND:
    case E_LETTER_TYPE_DECIBEL:
    case E_LETTER_TYPE_PIXEL:
    case E_LETTER_TYPE_FRAME:
        return true;
    default:
        return false;
    }
}

bool IsDigitsType(const SParameter &slot) {
    return IsDigitsType(static_cast<std::int32_t>(slot.type));
}

bool Usable(FLOAT32 value, CommandReader::TimeRule rule) {
    // Infinity would pass the comparisons below, so it has to be refused here.
    if (!std::isfinite(value))
        return false;
    switch (rule) {
    case CommandReader::kAboveZero:
        return value > 0.0f;
    case CommandReader::kZeroOrMore:
    case CommandReader::kPosition:
        return value >= 0.0f;
    case CommandReader::kPositionOrAll:
        // Exact comparison is enough because a float holds -1 exactly; -0.5 fails both tests and
        // is refused.
        return value >= 0.0f || value == -1.0f;
    }
    return false;
}

//! The words of a list as the log names them: "a, b, c".
CSTRING Listed(const CommandWord *words, int count) {
    CSTRING listed;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            listed += ", ";
        listed += words[i].word;
    }
    return listed;
}

//! The word of `value` in the list; null when the list has none.
const CHAR8 *WordOfValue(const CommandWord *words, int count, std::int32_t value) {
    for (int i = 0; i < count; ++i) {
        if (words[i].value == value)
            return words[i].word;
    }
    return nullptr;
}

} // namespace

// The index found is used twice: CommandValues::At fetches the slot with it, and AlreadyTold turns
// it into a bit of m_told. If a key stood twice in the template, the first would win.
std::int32_t CommandReader::Lookfor(const Doit *line, const CHAR8 *key) {
    if (line == nullptr || key == nullptr) {
        return -1;
    }
    // The keys are the command's: a wide parse's line has no narrow ones.
    const CommandWords *command = line->command;
    if (command == nullptr || line->Wide()) {
        return -1;
    }
    for (std::int32_t i = 0; i < command->count; ++i) {
        if (CommandValues::Equals(command->parameters[i].keyC, key)) {
            return i;
        }
    }
    return -1;
}

CSTRING CommandReader::Place() const {
    return ScriptLinePlace(m_lineNumber, m_line->sourceLine);
}

SParameter CommandReader::Numeric(const CHAR8 *key) const {
    const SParameter slot = Meant(key);
    // Only a given value is measured, so the template's own default is not held to the range. A
    // default that Meant puts in place of a word comes back as given and is measured, but its slot
    // is already marked, so no second warning follows.
    if (slot.state != E_PARAMETER_STATE_GIVEN)
        return slot;
    return IsDigitsType(slot) ? Measured(key, slot) : slot;
}

SParameter CommandReader::Meant(const CHAR8 *key) const {
    // Slot returns by value; binding the result to a const reference keeps it alive to the end of
    // the method.
    const SParameter &slot = Slot(key);
    if (slot.state != E_PARAMETER_STATE_GIVEN || !IsWordType(slot))
        return slot;
    const ParameterSpec *spec =
        ParserTables::Shared().Parameter(m_line->ObjectC(), m_line->CommandC(), key);
    // A word is a value of its own only where the template's default is no number.
    const bool numeric = spec != nullptr && spec->defaultC != nullptr &&
                         (spec->type == E_LETTER_TYPE_AUTO || IsDigitsType(spec->type));
    if (spec != nullptr && !numeric)
        return slot;
    // Without a template entry there is no default to take, so the slot keeps its own number and
    // the warning shows that number as text.
    SParameter standing = slot;
    if (spec != nullptr) {
        // The line still names the key, with the default's value, as a number out of its range
        // does; a "*" stands as written, for the object to choose.
        standing = TemplateDefault(key, slot);
        // TemplateDefault marks its result as DEFAULT. Left so, Defaulted would answer true and
        // NamedNumber would return nothing for a key the line does name.
        standing.state =
            spec->type == E_LETTER_TYPE_AUTO ? E_PARAMETER_STATE_AUTO : E_PARAMETER_STATE_GIVEN;
    }
    // The replacement is worked out before this test, so later reads get the same value without
    // the warning.
    if (!AlreadyTold(key)) {
        CHAR8 number[32];
        std::snprintf(number, sizeof number, "%g", static_cast<double>(standing.number));
        const CHAR8 *stands = spec != nullptr ? standing.valueC : number;
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kNotANumber),
                                Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kNotANumber),
                                Place().c_str(), ObjectWord(), CommandWordText(), key,
                                slot.valueC != nullptr ? slot.valueC : "",
                                stands != nullptr ? stands : "");
    }
    return standing;
}

SParameter CommandReader::Measured(const CHAR8 *key, const SParameter &slot) const {
    const SParameter checked = InRange(key, slot);
    // A number that InRange replaced has state DEFAULT and skips the unit check; the unit would be
    // the default's and not the script's.
    if (checked.state == E_PARAMETER_STATE_GIVEN)
        TellUnit(key, checked);
    return checked;
}

void CommandReader::TellUnit(const CHAR8 *key, const SParameter &slot) const {
    const std::uint32_t unit = CommandUnits::Of(slot.type);
    if (slot.state != E_PARAMETER_STATE_GIVEN || unit == 0)
        return;
    const std::uint32_t taken = CommandUnits::Taken(ObjectWord(), CommandWordText(), key);
    // The order matters: AlreadyTold marks the slot when asked, so it is asked only after the unit
    // has proved wrong. The other way round, a fitting unit would use up the slot's one warning.
    if ((taken & unit) != 0 || AlreadyTold(key))
        return;
    const CHAR8 *value = slot.valueC != nullptr ? slot.valueC : "";
    const double number = slot.number;
    Log log(__FILE__, __LINE__);
    if (taken == 0)
        log(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kUnitNotTaken),
            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kUnitNotTaken), Place().c_str(),
            ObjectWord(), CommandWordText(), key, value, number);
    else
        log(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kUnitNotAmong),
            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kUnitNotAmong), Place().c_str(),
            ObjectWord(), CommandWordText(), key, value, CommandUnits::Names(taken).c_str(),
            number);
}

// Written and Defaulted read through Meant and not through here, so a number out of range still
// counts as written, and NamedNumber then returns the default's number instead of nothing.
SParameter CommandReader::InRange(const CHAR8 *key, const SParameter &slot) const {
    const CommandRange *row = CommandRanges::Find(ObjectWord(), CommandWordText(), key);
    NumberRange range;
    const bool finite = IsFiniteFloat(slot.number);
    // A key without a row, or with a text that Parse refuses, takes any finite number. With the
    // row "0 to 1", 0.5 returns unchanged, while 1.5 goes on to the default and the warning.
    if (finite && (row == nullptr || !CommandRanges::Parse(row->text, range) ||
                   CommandRanges::Holds(range, slot.number)))
        return slot;
    const SParameter standing = TemplateDefault(key, slot);
    if (AlreadyTold(key))
        return standing;
    const CHAR8 *value = slot.valueC != nullptr ? slot.valueC : "";
    const CHAR8 *stands = standing.valueC != nullptr ? standing.valueC : "";
    const unsigned int message = finite ? kOutOfRange : kTooLarge;
    Log log(__FILE__, __LINE__);
    // A finite number gets this far only when a row was found and parsed, so row is not null in
    // this branch. The other branch may have no row and must not read row->text.
    if (finite)
        log(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, message),
            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, message), Place().c_str(), ObjectWord(),
            CommandWordText(), key, value, row->text, stands);
    else
        log(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, message),
            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, message), Place().c_str(), ObjectWord(),
            CommandWordText(), key, value, stands);
    return standing;
}

// Starts from a copy of the written slot, so whatever is not set below, such as the key, stays
// that of the line. The state becomes DEFAULT; a caller that wants the key to count as named sets
// it again, as Meant does.
SParameter CommandReader::TemplateDefault(const CHAR8 *key, const SParameter &written) const {
    SParameter value = written;
    value.state = E_PARAMETER_STATE_DEFAULT;
    const ParameterSpec *spec =
        ParserTables::Shared().Parameter(m_line->ObjectC(), m_line->CommandC(), key);
    if (spec == nullptr || spec->defaultC == nullptr) {
        // Every key the handlers time is a template's; a line of another vocabulary keeps 1.
        static CHAR8 one[] = "1.0";
        // The returned slot keeps this pointer after the method ends, which is why the text is
        // static.
        value.valueC = one;
        value.type = E_LETTER_TYPE_NUMBER;
        value.number = 1.0f;
        return value;
    }
    value.valueC = spec->defaultC;
    value.type = spec->type;
    // Converted with the default's own type, so that text, type and number of the slot agree.
    value.number = Parser::Letter2Float(spec->defaultC, spec->type);
    return value;
}

SParameter CommandReader::Timed(const CHAR8 *key, TimeRule rule) const {
    const SParameter &slot = Slot(key);
    // Only a slot left to the template skips the rule; its default is taken as it stands.
    if (slot.state == E_PARAMETER_STATE_DEFAULT)
        return slot;
    // The rule comes first and the key's range second, so a value must pass both. With
    // kPositionOrAll, -1 passes here but is still replaced if the key has a range that leaves -1
    // out.
    if (!IsWordType(slot) && Usable(slot.number, rule))
        return slot.state == E_PARAMETER_STATE_GIVEN && IsDigitsType(slot) ? Measured(key, slot)
                                                                           : slot;
    // Unlike in Meant, the state stays DEFAULT, so a caller that looks at it sees a key that was
    // not written.
    const SParameter standing = TemplateDefault(key, slot);
    if (!AlreadyTold(key)) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kUnusableTime),
                                Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kUnusableTime),
                                Place().c_str(), ObjectWord(), CommandWordText(), key,
                                slot.valueC != nullptr ? slot.valueC : "",
                                standing.valueC != nullptr ? standing.valueC : "");
    }
    return standing;
}

// The first matching row wins. A text that matches none gives `fallback`, silently when it is the
// template's own default word and otherwise with one warning that names the word standing for
// `fallback`, if the list has one.
std::int32_t CommandReader::WordOf(const CHAR8 *key, const CommandWord *words, int count,
                                   std::int32_t fallback) const {
    const SParameter &slot = Slot(key);
    for (int i = 0; i < count; ++i) {
        if (CommandValues::IsWord(slot, words[i].word))
            return words[i].value;
    }
    // "*" and an empty value leave the choice to the command; only a written word is wrong.
    if (slot.state == E_PARAMETER_STATE_GIVEN && !IsTemplateWord(key) && !AlreadyTold(key))
        TellUnknownWord(key, Listed(words, count), WordOfValue(words, count, fallback));
    return fallback;
}

bool CommandReader::Switch(const CHAR8 *key, bool fallback) const {
    // The fallback goes in as 1 or 0, the values of kOnOff, so that the warning can name "on" or
    // "off" as what the unknown word counts as.
    return WordOf(key, kOnOff, 2, fallback ? 1 : 0) != 0;
}

std::int32_t CommandReader::OnOff(const CHAR8 *key) const {
    return WordOf(key, kOnOff, 2, -1);
}

// The result comes from Drawing::GetValue alone; the walk over the list serves the warning and
// changes nothing in the value.
std::int32_t CommandReader::DrawingWord(const CHAR8 *key, E_DRAWING_PARAMETER_KIND kind) const {
    const SParameter &slot = Slot(key);
    const ValStr *words = Drawing::GetWords(kind);
    if (words != nullptr && slot.valueC != nullptr && slot.state == E_PARAMETER_STATE_GIVEN) {
        CSTRING listed;
        bool known = false;
        // The list ends at an entry with a null word. The walk goes on after a match because
        // `listed` is built in the same loop.
        for (const ValStr *entry = words; entry->word != nullptr; ++entry) {
            known = known || CommandValues::IsWord(slot, entry->word);
            listed += (listed.empty() ? "" : ", ") + CSTRING(entry->word);
        }
        // An unknown word is told as counting as the first word of the list, so this warning
        // relies on GetValue falling back to that entry.
        if (!known && !IsTemplateWord(key) && !AlreadyTold(key))
            TellUnknownWord(key, listed, words[0].word);
    }
    return Drawing::GetValue(slot.valueC, kind);
}

ValueSoundLevel CommandReader::Level(const CHAR8 *key) const {
    const SParameter &slot = Slot(key);
    if (slot.type == E_LETTER_TYPE_STRING) {
        // Called for its warning only; SoundLevel below reads the slot again for the value.
        WordOf(key, kLevelWords, 3, 0);
    } else {
        // Shares the slot's bit with the check below: once a wrong unit is told, a level out of
        // range is not told as well.
        TellUnit(key, slot);
        // A sound is never louder than its file nor quieter than silent: the device holds a
        // level to that, so a value past either end is told as the end it becomes.
        const bool decibels = slot.type == E_LETTER_TYPE_DECIBEL;
        const double low = decibels ? -100.0 : 0.0;
        const double top = decibels ? 0.0 : 1.0;
        // The slot itself is left as written. A plain 1.5 lies above 1 and is told as "on", 3dB
        // lies above 0 and is told as "on" too, and -120dB lies below -100 and is told as "off".
        if ((slot.number > top || slot.number < low) && slot.state == E_PARAMETER_STATE_GIVEN &&
            !AlreadyTold(key))
            TellWith(kLevelOutOfRange, key, slot.valueC, kSoundLevelRange,
                     slot.number > top ? "on" : "off");
    }
    return CommandValues::SoundLevel(slot);
}

bool CommandReader::IsTemplateWord(const CHAR8 *key) const {
    const ParameterSpec *spec =
        ParserTables::Shared().Parameter(m_line->ObjectC(), m_line->CommandC(), key);
    return spec != nullptr && CommandValues::Equals(Text(key), spec->defaultC);
}

// Asking has a side effect: the first call for a slot returns false and marks it. Put it last in a
// condition, after the value is known to be wrong, or the warning is lost.
bool CommandReader::AlreadyTold(const CHAR8 *key) const {
    const std::int32_t index = Lookfor(m_line, key);
    // A shift by 64 or more is undefined in C++, so a parameter from index 64 on counts as told
    // and gets no warning from the callers that ask here.
    if (index < 0 || index >= 64)
        return true; // a key the line lacks has nothing written to tell
    // The 1 is widened before the shift, since an int has too few bits for the higher slots. Index
    // 3 gives the bit 8.
    const std::uint64_t bit = std::uint64_t(1) << index;
    const bool told = (m_told & bit) != 0;
    m_told |= bit;
    return told;
}

void CommandReader::TellUnknownWord(const CHAR8 *key, const CSTRING &words,
                                    const CHAR8 *countsAs) const {
    const CHAR8 *text = Text(key);
    const unsigned int message = countsAs != nullptr ? kUnknownWordCounts : kUnknownWordIgnored;
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, message),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, message), Place().c_str(),
                            ObjectWord(), CommandWordText(), key, text != nullptr ? text : "",
                            words.c_str(), countsAs != nullptr ? countsAs : "");
}

// The words also serve as lookup keys for CommandRanges::Find and CommandUnits::Taken, so what
// stands in for a missing word matters beyond the log.
const CHAR8 *CommandReader::ObjectWord() const {
    return m_line->ObjectC() != nullptr ? m_line->ObjectC() : "";
}

const CHAR8 *CommandReader::CommandWordText() const {
    return Command() != nullptr ? Command() : "";
}

FoundFile CommandReader::Path(const CHAR8 *key, bool searchMissing, bool pictureCopy) const {
    const CHAR8 *value = Text(key);
    const CHAR8 *path = value;
    // Without a search the written text itself is the answer, and it counts as found whenever
    // there is one.
    if (m_search != nullptr && (value != nullptr || searchMissing)) {
        // Set before the search runs, so that what the search logs points at this line.
        m_search->SetLinePlace(Place());
        path = m_search->GetDataFilePath(value, pictureCopy);
    }
    FoundFile file;
    file.found = path != nullptr;
    // A string must not be built from a null pointer, so the path is copied only when there is
    // one.
    if (file.found) {
        file.path = path;
    }
    return file;
}

// Does not consult m_told, so each call may write a line. An empty text is passed over here;
// TellRequiredWrittenEmpty is the one that tells it.
void CommandReader::TellNoFile(const CHAR8 *key, const FoundFile &file) const {
    const CHAR8 *value = Text(key);
    if (value == nullptr || *value == '\0' || (file.found && PathExistsA(file.path.c_str()))) {
        return;
    }
    // An address that is still the answer gave no file: its download told why.
    if (file.found && platform::IsAddress(file.path)) {
        return;
    }
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kNoSuchFile),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kNoSuchFile),
                            Place().c_str(), ObjectWord(), CommandWordText(), key, value);
}

bool CommandReader::Bounded(double seconds, const CHAR8 *key) const {
    // Exactly 600 seconds is still waited for. Infinity fails this comparison and goes on to the
    // warning, which is how a command that never ends is caught.
    if (!Waits() || seconds <= kLongestLineSeconds)
        return Waits();
    // From here on Waits is false, so a second call returns at the first test and the warning is
    // not repeated.
    m_unwaited = true;
    const CHAR8 *value = Text(key);
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kNotWaited),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kNotWaited),
                            Place().c_str(), ObjectWord(), CommandWordText(), key,
                            value != nullptr ? value : "", static_cast<int>(kLongestLineSeconds));
    return false;
}

const CHAR8 *CommandReader::RequiredLeftOut(const CHAR8 *name) const {
    // The template's mark of a required value: a name nobody gave stands as "$".
    if (name == nullptr || std::strcmp(name, "$") != 0) {
        return nullptr;
    }
    const CHAR8 *first = nullptr;
    for (const SParameter &slot : m_line->Parameters()) {
        if (slot.keyC == nullptr || slot.valueC == nullptr || !CommandValues::NotWritten(slot) ||
            std::strcmp(slot.valueC, "$") != 0) {
            continue;
        }
        // Compares pointers, not texts, since several parameters may hold "$". If `name` is the
        // very text of the pose slot, the answer is "pose"; if it is a copy, no pointer matches
        // and the first unwritten "$" in slot order is named.
        if (slot.valueC == name) {
            return slot.keyC;
        }
        first = first != nullptr ? first : slot.keyC;
    }
    return first;
}

bool CommandReader::TellRequiredLeftOut(const CHAR8 *key) const {
    const SParameter &slot = Slot(key);
    // NotWritten keeps a "$" that the script itself wrote from being told, and Lookfor rules out a
    // key that the command does not have.
    if (slot.valueC == nullptr || !CommandValues::NotWritten(slot) ||
        std::strcmp(slot.valueC, "$") != 0 || Lookfor(m_line, key) < 0) {
        return false;
    }
    TellRequired(key);
    return true;
}

bool CommandReader::TellRequiredWrittenEmpty(const CHAR8 *key) const {
    const CHAR8 *value = Text(key);
    // A key the command lacks can also read as empty, so without the Lookfor test a command would
    // be told about parameters it never takes.
    if (value == nullptr || *value != '\0' || Lookfor(m_line, key) < 0) {
        return false;
    }
    TellRequired(key);
    return true;
}

bool CommandReader::TellAnyRequiredLeftOut() const {
    // The values without which a line means nothing: what it names, shows or reads, and the
    // pose, action, drawing or movie it is about. A joint is needed only where the command
    // says (on a character); the motion's ignored joints and a caption's font may be left out.
    static const CHAR8 *const kKeys[] = {"name",         "text",   "filename", "pose",
                                         "sequencepose", "action", "drawing",  "moviename"};
    // Stops at the first hit, so a line gets one such warning, and the order of kKeys decides
    // which key it names: with both name and text left out, only name is told. RunCommand then
    // skips the handler.
    for (const CHAR8 *key : kKeys) {
        if (TellRequiredLeftOut(key)) {
            return true;
        }
    }
    return false;
}

void CommandReader::TellRequired(const CHAR8 *key) const {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kRequiredNotWritten),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kRequiredNotWritten),
                            Place().c_str(), ObjectWord(), CommandWordText(), key);
}

void CommandReader::TellMissing(const CHAR8 *name) const {
    // An unwritten required name arrives as "$"; looking it up first makes the warning name the
    // missing key instead of an object called "$". A null name falls through to the message below
    // as an empty text.
    if (const CHAR8 *key = RequiredLeftOut(name)) {
        TellRequired(key);
        return;
    }
    const unsigned int kNoSuchObject = 11;
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kNoSuchObject),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kNoSuchObject),
                            Place().c_str(), m_line->ObjectC() != nullptr ? m_line->ObjectC() : "",
                            Command() != nullptr ? Command() : "", name != nullptr ? name : "");
}

void CommandReader::TellNoExpression(const CHAR8 *name, const CHAR8 *expression) const {
    TellAbout(kNoExpression, name, expression);
}

void CommandReader::TellNoAction(const CHAR8 *name, const CHAR8 *action) const {
    TellAbout(kNoAction, name, action);
}

void CommandReader::TellNoJoint(const CHAR8 *name, const CHAR8 *joint) const {
    TellAbout(kNoJoint, name, joint);
}

void CommandReader::TellCaptionWithoutText() const {
    // The caption's text takes the place that the other messages give to a character's name.
    TellAbout(kCaptionWithoutText, Text("caption"), nullptr);
}

void CommandReader::TellAbout(unsigned int message, const CHAR8 *name, const CHAR8 *what) const {
    TellWith(message, name, what);
}

// All four texts are always handed over, null as "", and a message uses as many as it names.
// Nothing here checks m_told; a caller that wants one warning a slot asks AlreadyTold first, as
// Level does.
void CommandReader::TellWith(unsigned int message, const CHAR8 *a, const CHAR8 *b, const CHAR8 *c,
                             const CHAR8 *d) const {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, message),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, message), Place().c_str(),
                            ObjectWord(), CommandWordText(), a != nullptr ? a : "",
                            b != nullptr ? b : "", c != nullptr ? c : "", d != nullptr ? d : "");
}

} // namespace qorv
