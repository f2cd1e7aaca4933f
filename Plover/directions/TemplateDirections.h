#pragma once
// The tests of a character's directions: the 43 template directions of one table, and the
// directions that change converter state (talk speed, sound file, voice type, gestures, model).
#include <string>

namespace plover {

class ConversionState;

enum E_DIRECTION_OUTCOME {
    E_DIRECTION_UNMATCHED, //!< no word of the group begins the direction
    E_DIRECTION_BUILT,     //!< the text is made (it may be empty); the body has begun
    E_DIRECTION_REFUSED,   //!< the direction cannot be read: the empty text, body unchanged
};

//! Tests the canonical direction against the template directions in order; on a match, fills
//! `text` with the template of the direction's store, filled and wrapped.
E_DIRECTION_OUTCOME buildTemplateDirection(ConversionState &state, const std::wstring &letter,
                                           const std::wstring &direction, std::wstring &text);

//! Tests the canonical direction against the talk-speed, sound-file, voice-type, gesture and
//! model directions, in this order.
E_DIRECTION_OUTCOME buildStateDirection(ConversionState &state, const std::wstring &letter,
                                        const std::wstring &direction, std::wstring &text);

} // namespace plover
