#include "entry/TalkLines.h"

#include "entry/ConversionState.h"

namespace plover {

// Stubs until talk lines are built: no talk text, no caption, speeds stay "1.0".

std::wstring buildTalkLines(ConversionState &, std::wstring, std::wstring) {
    return std::wstring();
}

bool hasCaptionDirection(ConversionState &, std::wstring) {
    return false;
}

void initTalkSpeeds(ConversionState &) {}

} // namespace plover
