#pragma once
// A fixed-order text of everything the staging description reader fills, for tests that compare
// a whole state with an expectation written by hand.
#include <string>

namespace plover {
class ConversionState;
}

namespace plovertest {

//! UTF-8 lines, each ended by "\n", of what the state holds; a line feed inside a value is
//! written as the two characters "\n". Only what is set appears, in this order:
//!   letter L                                 (letter - when unset)
//!   text NAME: VALUE                         setting, opening, ending, the 13 scene texts
//!   switch NAME: VALUE                       talk, subimagetalk, the 44 stores, twoshot,
//!                                            title, the 8 selectors
//!   store NAME KEY N: TEMPLATE               talk, subimagetalk, the 44 stores; keys $, A-Z
//!   pair twoshot KEY N: TEMPLATE             keys $, then AB, AC ... YZ
//!   title N: TEMPLATE | JA|EN|JA|EN          with the fonts of the same number
//!   selector NAME N: TEMPLATE                the 8 selectors
//!   setName SET: FILE / setModel SET: MODEL / setFile MODEL: FILE
//!   model L ja|en NAME: TEXT|HIPLEVEL|HIPPOSITION|LIPSYNC|SPEED|PITCH|INTONATION|VOLUME
//!   default L: NAME
//!   poseName JA: EN / pose EN KEY: TEMPLATE / tagName JA: EN / tag EN: TEXT
std::string DumpDescription(plover::ConversionState &state);

} // namespace plovertest
