#pragma once
#include <optional>
// The dispatcher's reading of one parsed line: its parameters by key as text, numbers, words
// of a list, switches, measures and file paths, and the handler tables that pick what a
// command word does.
#include <cstddef>
#include <cstdint>

#include "foundation/QorvTypes.h"
#include "player/CommandValues.h"
#include "script/Doit.h"

namespace qorv {

class FileSearch;

//! A file parameter after the data-file search, copied (the search reuses its buffer).
struct FoundFile {
    CSTRING path;       //!< the search's answer; empty when there is none
    bool found = false; //!< the search answered

    //! The path; null when the search found nothing.
    const CHAR8 *OrNull() const { return found ? path.c_str() : nullptr; }
    //! The path; an empty text when the search found nothing.
    const CHAR8 *OrEmpty() const { return path.c_str(); }
};

class CommandReader {
public:
    //! Reads `line` (not null); paths go through `search` when there is one.
    CommandReader(const Doit *line, FileSearch *search)
        : m_line(line), m_search(search), m_lineNumber(line->fileLine) {}

    //! The line of the script that the parsed line stands on, as the file counts it: what every
    //! message about the line names.
    std::int32_t LineNumber() const { return m_lineNumber; }
    //! Where messages about the line point: the script's line, or the FIL line it came from.
    CSTRING Place() const;
    //! The object and command words for a log line ("" for none).
    const CHAR8 *ObjectWord() const;
    const CHAR8 *CommandWordText() const;

    //! The slot of the first parameter keyed `key` (byte compare); -1 when none or null.
    static std::int32_t Lookfor(const Doit *line, const CHAR8 *key);

    const CHAR8 *Command() const { return m_line->CommandC(); }
    //! The line's wait flag as the objects' handshakes take it.
    std::int32_t Wait() const { return m_unwaited ? 0 : static_cast<std::int32_t>(m_line->Wait()); }
    bool Waits() const { return !m_unwaited && m_line->Wait() != 0; }
    //! A waited line that its values make take `seconds` of show time, beyond the longest line
    //! (or for ever): one WARNING naming `key` and its value, and from then on the line does
    //! not wait (Wait 0); what it started goes on. True when the line still waits.
    bool Bounded(double seconds, const CHAR8 *key) const;

    //! The parameter keyed `key`; an empty value (see CommandValues::At) when the line lacks it.
    SParameter Slot(const CHAR8 *key) const {
        return CommandValues::At(m_line, Lookfor(m_line, key));
    }
    const CHAR8 *Text(const CHAR8 *key) const { return Slot(key).valueC; }
    //! The number of the value. A word written where a number belongs is told (one WARNING)
    //! and the template's default stands, "*" (the object chooses) included.
    //! A unit the parameter does not take (`x=50%` for metres, `time=2pix`) is told too (one
    //! WARNING), and the number counts as it stands.
    FLOAT32 Number(const CHAR8 *key) const { return Numeric(key).number; }
    std::int32_t Integer(const CHAR8 *key) const { return CommandValues::Integer(Numeric(key)); }
    ValueWithUnit Unit(const CHAR8 *key) const { return CommandValues::Unit(Numeric(key)); }
    //! The slot of a number as Number reads it (a word told, a number outside its range or past
    //! a float told and the default instead), for the conversions that need its type too.
    SParameter Checked(const CHAR8 *key) const { return Numeric(key); }
    //! Written in the line with a value (not "*", not empty, not left to the template, not a
    //! word where the template's default is "*").
    bool Written(const CHAR8 *key) const { return !CommandValues::NotWritten(Meant(key)); }
    //! Left to the template's default.
    bool Defaulted(const CHAR8 *key) const { return CommandValues::Defaulted(Meant(key)); }
    //! The number of a key the line names, also as "*" or empty (the template's text then);
    //! none when left to the template.
    std::optional<FLOAT32> NamedNumber(const CHAR8 *key) const {
        return Defaulted(key) ? std::nullopt : std::optional<FLOAT32>(Number(key));
    }
    //! The same for a whole number.
    std::optional<std::int32_t> NamedInteger(const CHAR8 *key) const {
        return Defaulted(key) ? std::nullopt : std::optional<std::int32_t>(Integer(key));
    }
    //! The same for a value with its unit.
    std::optional<ValueWithUnit> NamedUnit(const CHAR8 *key) const {
        return Defaulted(key) ? std::nullopt : std::optional<ValueWithUnit>(Unit(key));
    }

    //! What a speed or a time may be.
    enum TimeRule {
        kAboveZero,     //!< a speed or a length of time
        kZeroOrMore,    //!< the same where 0 means at once (or no blend)
        kPosition,      //!< a point in a movie or a sound, 0 the start
        kPositionOrAll, //!< the same, or -1: the whole (or the end)
    };
    //! The slot of a speed or a time. A value that the rule refuses (and so would hold the show
    //! or run away), that is not finite, or a word, is told (one WARNING) and the template's
    //! default stands instead: the command runs as if the key had not been written.
    SParameter Timed(const CHAR8 *key, TimeRule rule) const;
    //! The number of a speed or a length of time above zero (kAboveZero).
    FLOAT32 Speed(const CHAR8 *key) const { return Timed(key, kAboveZero).number; }
    //! The slot's state as the objects' commands take it.
    std::int32_t State(const CHAR8 *key) const {
        return static_cast<std::int32_t>(Slot(key).state);
    }
    //! Whether the text is exactly `word`.
    bool Is(const CHAR8 *key, const CHAR8 *word) const {
        return CommandValues::IsWord(Slot(key), word);
    }

    //! The value of the word in `words` the text equals; `fallback` for any other text. A
    //! written word that is not in the list is told (one WARNING), with what it counts as.
    template <class E, std::size_t N>
    E Word(const CHAR8 *key, const CommandWord (&words)[N], E fallback) const {
        return static_cast<E>(
            WordOf(key, words, static_cast<int>(N), static_cast<std::int32_t>(fallback)));
    }
    //! The same over `count` words.
    std::int32_t WordOf(const CHAR8 *key, const CommandWord *words, int count,
                        std::int32_t fallback) const;
    //! "on" true, "off" false; any other text takes `fallback`.
    bool Switch(const CHAR8 *key, bool fallback) const;
    //! "on" 1, "off" 0; any other text -1, for commands that then do nothing.
    std::int32_t OnOff(const CHAR8 *key) const;
    //! A drawing keyword of `kind` (the drawing's own lists, as Drawing::GetValue reads them).
    std::int32_t DrawingWord(const CHAR8 *key, E_DRAWING_PARAMETER_KIND kind) const;
    //! A sound level: the words on, off and bg (any other word: on), decibels, or a ratio.
    ValueSoundLevel Level(const CHAR8 *key) const;

    //! The data-file search's path of a file parameter. Without a text nothing is searched,
    //! unless `searchMissing`: then the search is asked anyway and logs the missing name. A GIF
    //! comes as its picture copy unless `pictureCopy` is false (sounds and movies).
    FoundFile Path(const CHAR8 *key, bool searchMissing = false, bool pictureCopy = true) const;
    //! One WARNING line when `key` was written but `file`, its search's answer, names no file
    //! that exists: a picture the writer misspelt would otherwise just not show.
    void TellNoFile(const CHAR8 *key, const FoundFile &file) const;

    //! `found`, the object a lookup found by `name`; when it found none, one WARNING line tells
    //! the script's line (LineNumber), the command and the name. The line goes on as it would.
    template <class T> T *Told(T *found, const CHAR8 *name) const {
        if (found == nullptr) {
            TellMissing(name);
        }
        return found;
    }
    //! The WARNING line of a name that no object of the command has; a required name the
    //! line does not write is told as such, with its key.
    void TellMissing(const CHAR8 *name) const;
    //! Whether the line leaves the required parameter `key` unwritten (its template's "$"
    //! stands); if so one WARNING line names it.
    bool TellRequiredLeftOut(const CHAR8 *key) const;
    //! Whether the line writes the required parameter `key` empty (`filename=""`): nothing to
    //! read, as if it were left out, and told as such in one WARNING line.
    bool TellRequiredWrittenEmpty(const CHAR8 *key) const;
    //! The same for the values without which any line means nothing (its object, text, file,
    //! pose, action, drawing or movie), the first left out told; true when one was.
    bool TellAnyRequiredLeftOut() const;
    //! The WARNING line of an expression that the model of the character `name` lacks.
    void TellNoExpression(const CHAR8 *name, const CHAR8 *expression) const;
    //! The WARNING line of an action that the model of the character `name` lacks.
    void TellNoAction(const CHAR8 *name, const CHAR8 *action) const;
    //! The WARNING line of a joint that the character `name` lacks.
    void TellNoJoint(const CHAR8 *name, const CHAR8 *joint) const;
    //! The WARNING line of a talk with a caption and no text: the caption is not shown.
    void TellCaptionWithoutText() const;
    //! A WARNING line of the player's message `message` about the line: the place, the object
    //! and command words, then the texts `a` to `d` (as many as the message names).
    void TellWith(unsigned int message, const CHAR8 *a, const CHAR8 *b = nullptr,
                  const CHAR8 *c = nullptr, const CHAR8 *d = nullptr) const;

private:
    //! The slot of `key` as the line means it: a word where its template takes a number is told
    //! once and stands as the template's default, still named by the line (a "*" as if written
    //! so); any other slot as it is.
    SParameter Meant(const CHAR8 *key) const;
    //! The slot of a numeric key; a written word is told once, and so is a number outside the
    //! key's range or one no float holds, which takes the template's default instead, and a
    //! unit the key does not take.
    SParameter Numeric(const CHAR8 *key) const;
    //! `slot`, a number written in digits, through InRange and then TellUnit.
    SParameter Measured(const CHAR8 *key, const SParameter &slot) const;
    //! One WARNING (the first time) when the given `slot` carries a unit that `key` does not
    //! take (CommandUnits); the number counts as it stands.
    void TellUnit(const CHAR8 *key, const SParameter &slot) const;
    //! `slot` when its number lies in the range of `key` and a float holds it; otherwise one
    //! WARNING (the first time) and the template's default.
    SParameter InRange(const CHAR8 *key, const SParameter &slot) const;
    //! A WARNING line of the player's class about the line: `message` with the line, the
    //! object and command words, then `name` and `what`.
    void TellAbout(unsigned int message, const CHAR8 *name, const CHAR8 *what) const;
    //! The template's default of `key` as a slot.
    SParameter TemplateDefault(const CHAR8 *key, const SParameter &written) const;
    //! Whether the text of `key` is its template's default word, which the language offers
    //! even where a list lacks it (drawing language "ja").
    bool IsTemplateWord(const CHAR8 *key) const;
    //! Whether the slot of `key` was told already; marks it told.
    bool AlreadyTold(const CHAR8 *key) const;
    //! The WARNING line of a written word that `words` (a readable list) does not hold;
    //! `countsAs` the word it counts as, null when the line then does nothing with it.
    void TellUnknownWord(const CHAR8 *key, const CSTRING &words, const CHAR8 *countsAs) const;
    //! The key of the required parameter whose unwritten value `name` is ("$"); null when
    //! `name` is no such value.
    const CHAR8 *RequiredLeftOut(const CHAR8 *name) const;
    //! The WARNING line of the required parameter `key` that the line leaves unwritten.
    void TellRequired(const CHAR8 *key) const;

    const Doit *m_line;
    FileSearch *m_search;
    std::int32_t m_lineNumber;
    //! Slots already told, by slot index: one line a value, whichever readers read it.
    mutable std::uint64_t m_told = 0;
    //! The line is not waited for, whatever its wait says.
    mutable bool m_unwaited = false;
};

//! One row of a handler table: the command word and the member of `Commands` that runs it.
template <class Commands> struct CommandHandler {
    const CHAR8 *word;
    void (Commands::*handler)();
};

//! Runs the handler of the line's command word; false (nothing run) for a word not listed.
//! Table order is comparison order.
template <class Commands, std::size_t N>
bool RunCommand(Commands &commands, const CommandHandler<Commands> (&table)[N]) {
    for (const auto &row : table) {
        if (CommandValues::Equals(commands.Command(), row.word)) {
            // Without a value it requires a command does nothing that was meant (it would make
            // or look for an object named "$"): told once, by its key.
            if (!commands.TellAnyRequiredLeftOut()) {
                (commands.*row.handler)();
            }
            return true;
        }
    }
    return false;
}

//! The same for a line of `player`: the handlers' object is made for the line.
template <class Commands, class Player, std::size_t N>
bool RunCommand(Player &player, const Doit *line, const CommandHandler<Commands> (&table)[N]) {
    Commands commands(player, line);
    return RunCommand(commands, table);
}

//! `found`, else a new object from `add` named `name`; null when none could be made.
template <class T, class Add> T *FoundOrAdded(T *found, const CHAR8 *name, Add add) {
    if (found != nullptr) {
        return found;
    }
    T *made = add();
    if (made != nullptr) {
        made->SetName(name);
    }
    return made;
}

} // namespace qorv
