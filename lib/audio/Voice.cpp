/*
 * Ties speech start-up and shut-down to QorvOpenJTalk and answers each operation on a voice with a
 * fixed false or 0. The operations keep no state and ignore their arguments, so the order of calls
 * on a voice changes nothing here.
 */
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

Voice::Voice(const QorvObjectArgument &) {}

Voice::~Voice() = default;

bool Voice::SetVoice(const CHAR8 *, float, float, bool, bool) {
    return false;
}

void Voice::Polling() {}

bool Voice::GetStatus() {
    return false;
}

float Voice::GetLevelVoice() {
    return 0.0f;
}

bool Voice::PauseVoice() {
    return false;
}

bool Voice::ResumeVoice() {
    return false;
}

bool Voice::StopVoice() {
    return false;
}

bool Voice::Speak(const CHAR8 *, float, float, float, float) {
    return false;
}

bool Voice::Speakfile(const CHAR8 *) {
    return false;
}

bool Voice::GetStatusSpeak() {
    return false;
}

bool Voice::GetStatusSpeakfile() {
    return false;
}

} // namespace qorv
