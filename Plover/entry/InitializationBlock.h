#pragma once
// The edits of the description's setting and opening around the conversion of the FIL lines.
#include <cstddef>
#include <string>

namespace plover {

class ConversionState;
class KeywordTable;

//! Position of the first line that begins with "skipscript ( switch = VALUE )" (blanks
//! optional) for the value "on" or "off"; npos for none and for any other value.
std::size_t findSkipscriptSwitch(const KeywordTable &keywords, const std::wstring &text,
                                 const std::wstring &value);
//! True when the text has an "off" skipscript line and no "on" line before it.
bool openingClosesSkip(const KeywordTable &keywords, const std::wstring &text);

//! Sets the automatic-gesture flags that the text's autogesture statements name.
void scanAutoGesture(ConversionState &state, const std::wstring &text);
//! Sets autoCameraSwitching from the text's autoswitching statements.
void scanAutoSwitching(ConversionState &state, const std::wstring &text);
//! Puts the texts of the cast's current models into the setting.
void insertCastTexts(ConversionState &state);
//! Rewrites the setting's set lines for the set chosen before the body started.
void applyInitialSet(ConversionState &state);
//! Initial lighting, skipscript balancing, the initialization markers and the ending switch.
void finishInitializationBlock(ConversionState &state);

//! Position (of its "drawing") of the first unfilled title line of the kind ("TITLE" or
//! "SUBTITLE") that starts at or after `from`; npos for none.
std::size_t findUnfilledTitleLine(const KeywordTable &keywords, const std::wstring &text,
                                  const std::wstring &kind, std::size_t from);
//! The last unfilled title line of the kind, searched from the end; npos for none.
std::size_t findLastUnfilledTitleLine(const KeywordTable &keywords, const std::wstring &text,
                                      const std::wstring &kind);
//! Removes every unfilled title line of the kind ("TITLE" or "SUBTITLE") from the output, each
//! with its line break; a last line without one is cut off.
void removeUnfilledTitleLines(ConversionState &state, std::wstring &output,
                              const std::wstring &kind);

} // namespace plover
