#include "audio/Voice.h"

#include "audio/QorvOpenJTalk.h"

namespace qorv {

bool Voice::InitVoice() {
    QorvOpenJTalk::Initialize();
    return true;
}

bool Voice::EndVoice() {
    QorvOpenJTalk::Terminate();
    return true;
}

} // namespace qorv
