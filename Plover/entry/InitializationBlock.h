#pragma once
// The edits of the description's setting and opening around the conversion of the FIL lines.
#include <string>

namespace plover {

class ConversionState;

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
//! Removes every unfilled title line of the kind ("TITLE" or "SUBTITLE") from the output.
void removeUnfilledTitleLines(ConversionState &state, std::wstring &output,
                              const std::wstring &kind);

} // namespace plover
