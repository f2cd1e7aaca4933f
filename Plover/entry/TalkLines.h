#pragma once
// Talk lines: the speaker's text with its wait and caption options becomes talk commands, one
// captioned line or one line for each sentence, each a filled talk template with the voice
// values of the speaker's current model.
#include <string>

namespace plover {

class ConversionState;
struct ModelSettings;

//! Zero or more talk lines for the speaker ("A" to "Z") and the talk text; empty when any line
//! fails (no model, no template). Marks the body as started for a non-empty speaker and text.
std::wstring buildTalkLines(ConversionState &state, std::wstring speaker, std::wstring text);

//! True when a bracket of the text opens a caption direction (such a line is talk).
bool hasCaptionDirection(ConversionState &state, const std::wstring &text);

//! The place of an opening bracket near the end of a talk text that no closing bracket
//! follows, with words before it and in it; npos when there is none.
std::size_t unclosedBracketAtEnd(const ConversionState &state, const std::wstring &text);

//! A talk text whose last bracket is not closed, as it is spoken: closed, when the bracket
//! holds a caption or a wait direction; else without the bracket, which was no speech.
std::wstring closeTalkBracket(ConversionState &state, const std::wstring &text, std::size_t open);

//! The talk template for the speaker (its own or the shared "$" ones, from the subimagetalk
//! store while a picture is shown) and the voice values of its current model. False, writing
//! nothing, when the speaker has no model, no model settings or no template (an empty template
//! counts as none: the store cannot tell them apart, and the description registers no empty
//! text). Exactly "random" draws once; exactly "toggle" moves the key's turn on; any other
//! switch text takes the key's turn without moving it.
bool chooseTalkTemplate(ConversionState &state, std::wstring speaker, std::wstring &talkTemplate,
                        std::wstring &lipsync, std::wstring &speed, std::wstring &pitch,
                        std::wstring &intonation, std::wstring &volume);

//! One talk line: a chosen template with speaker, text, caption, wait ("yes"/"no") and voice
//! values put in. With `firstTextOnly` only the first "$2" receives the text (a caption line).
//! False when no template could be chosen.
bool fillTalkLine(ConversionState &state, const std::wstring &speaker, const std::wstring &text,
                  const std::wstring &caption, const std::wstring &wait, bool firstTextOnly,
                  std::wstring &line);

//! Fills every "$1" to "$9" of the template from values[0] to values[8] in one pass, so that no
//! value is searched again. With `firstTextOnly`, "$2" is replaced at its first place only.
std::wstring fillPlaceholders(const std::wstring &talkTemplate, const std::wstring *const values[9],
                              bool firstTextOnly);

//! Gives every character with a current model the talk speed of that model.
void initTalkSpeeds(ConversionState &state);

//! True when the speaker's letter lies in the cast: "A" to the last character letter, it has a
//! current model, and a model element of the staging casts it: the lines of one of its
//! elements cast it by name.
bool isCastSpeaker(const ConversionState &state, const std::wstring &speaker);

//! Whether a model element casts its own `letter`: its lines cast that letter by name. Only a
//! casting line puts a character on the stage, so an element without one casts nobody, and an
//! element copied from another's and left at its letter, whose lines cast someone else, does
//! not cast its letter either.
bool castsOwnLetter(const ModelSettings &model, wchar_t letter);

//! The first letter other than `letter` that the casting lines of a model element's `text`
//! name; empty when they name none.
std::wstring otherCastLetter(const std::wstring &text, wchar_t letter);

} // namespace plover
