// Talk and talk file: the caption, the voice and the lip-sync gain; and the talk motion of each
// frame, which turns the voice's mouth level into the jaw, the head and the talk gestures.
#include <cstring>

#include "speech/Voice.h"
#include "sound/Sound.h"
#include "character/Character.h"
#include "character/Model.h"
#include "scene/Drawing.h"

namespace qorv {

namespace {

Character::VoiceFactory g_voiceFactory = nullptr;

// GestureData::gains: the five gains, then the three oscillators (phase, step, amplitude).
enum GestureGain {
    kStressAmplitude = 0,
    kStressRate = 1,
    kShoulderAmplitude = 2,
    kElbowAmplitude = 3,
    kArmRate = 4,
    kSwingPhase = 5, // swing, twist and pitch: phase, step, amplitude
    kTwistPhase = 8,
    kPitchPhase = 11,
};

// Gesture words and their bits; a word counts wherever it appears in the text.
const struct {
    const CHAR8 *word;
    std::int32_t bit;
} kGestureWords[] = {{"stress", 1}, {"arm", 2},    {"tiltleft", 4}, {"tiltright", 8},
                     {"swing", 16}, {"twist", 32}, {"pitch", 64}};

const std::int32_t kBitStress = 1;
const std::int32_t kBitArm = 2;
const std::int32_t kBitTiltLeft = 4;
const std::int32_t kBitTiltRight = 8;
const std::int32_t kBitSwing = 16;
const std::int32_t kBitTwist = 32;
const std::int32_t kBitPitch = 64;

const float kLoud = 0.1f;
const float kDecay = 0.8f;

//! The one loud flag of stress and both tilts: an edge sets the common tilt target.
void LoudEdge(GestureData &g, bool loud) {
    if (!g.loud && loud)
        g.tiltTarget = g.gains[kStressAmplitude];
    else if (g.loud && !loud)
        g.tiltTarget = 0.0f;
    g.loud = loud ? 1 : 0;
}

//! One oscillator (phase, step): the step turns beyond ±1; quiet speech lets the phase decay.
void Oscillate(float *oscillator, bool on, float level, float vrate) {
    float &phase = oscillator[0];
    float &step = oscillator[1];
    if (!on) {
        phase *= kDecay;
        return;
    }
    if (phase > 1.0f)
        step = -step;
    if (phase < -1.0f)
        step = -step;
    if (level < kLoud)
        phase *= kDecay;
    else
        phase += vrate * step;
}

//! A new gesture command: its gains from the degree and the speed, and the words it names.
void TakeGesture(GestureData &g) {
    g.request = 0;
    g.running = 1;
    g.bits = 0;
    g.gains[kStressAmplitude] = g.degree * 4.0f;
    g.gains[kStressRate] = g.speed * 0.03f;
    g.gains[kShoulderAmplitude] = g.degree * 5.0f;
    g.gains[kElbowAmplitude] = g.degree * 30.0f;
    g.gains[kArmRate] = g.speed * 0.05f;
    g.gains[kSwingPhase + 1] = g.speed * 0.15f;
    g.gains[kSwingPhase + 2] = g.degree * 8.0f;
    g.gains[kTwistPhase + 1] = g.speed * 0.15f;
    g.gains[kTwistPhase + 2] = g.degree * 15.0f;
    g.gains[kPitchPhase + 1] = g.speed * 0.075f;
    g.gains[kPitchPhase + 2] = g.degree * 20.0f;
    for (const auto &entry : kGestureWords) {
        if (std::strstr(g.type.c_str(), entry.word))
            g.bits |= entry.bit;
    }
}

//! A gain times the frame's time base, at most 1.
float Rate(float r, float vrate) {
    const float k = r * vrate;
    return k > 1.0f ? 1.0f : k;
}

//! Stress and the two tilts follow the loud edges of the speech; a word not given decays.
void StepTilts(GestureData &g, bool loud, float vrate) {
    const float tiltRate = Rate(g.gains[kStressRate], vrate);
    if (g.bits & kBitStress) {
        LoudEdge(g, loud);
        g.stress += tiltRate * (g.tiltTarget - g.stress);
        g.counterStress = -g.stress;
    } else {
        g.stress *= kDecay;
        g.counterStress *= kDecay;
    }
    if (g.bits & kBitTiltLeft) {
        LoudEdge(g, loud);
        g.tiltLeft += tiltRate * (g.tiltTarget - g.tiltLeft);
    } else {
        g.tiltLeft *= kDecay;
    }
    if (g.bits & kBitTiltRight) {
        LoudEdge(g, loud);
        g.tiltRight += tiltRate * (-g.tiltTarget - g.tiltRight);
    } else {
        g.tiltRight *= kDecay;
    }
}

//! The arms open with the speech's level, or decay without the word.
void StepArms(GestureData &g, float level, float vrate) {
    if (!(g.bits & kBitArm)) {
        for (float &value : g.arm)
            value *= kDecay;
        return;
    }
    const float a = Rate(g.gains[kArmRate], vrate);
    const float shoulder = level * g.gains[kShoulderAmplitude];
    const float elbow = level * g.gains[kElbowAmplitude];
    g.arm[0] += a * (shoulder - g.arm[0]);
    g.arm[1] += a * (-shoulder - g.arm[1]);
    g.arm[2] += a * (-elbow - g.arm[2]);
    g.arm[3] += a * (-elbow - g.arm[3]);
}

//! The gestures' joint offsets of the frame.
void PlaceGestures(GestureData &g, float level) {
    g.chest.rx = g.gains[kPitchPhase + 2] * level * g.gains[kPitchPhase] + g.stress;
    g.chest.ry = g.gains[kTwistPhase + 2] * level * g.gains[kTwistPhase];
    g.chest.rz = g.gains[kSwingPhase + 2] * level * g.gains[kSwingPhase] + g.tiltLeft + g.tiltRight;
    g.head.rx = g.counterStress;
    g.leftUpperArm.rz = g.arm[0];
    g.rightUpperArm.rz = g.arm[1];
    g.leftLowerArm.rx = g.arm[2];
    g.rightLowerArm.rx = g.arm[3];
}

} // namespace

void Character::SetVoiceFactory(VoiceFactory factory) {
    g_voiceFactory = factory;
}

Voice *Character::MakeVoice(const QorvObjectArgument &argument) {
    return g_voiceFactory ? g_voiceFactory(argument) : new Voice(argument);
}

std::int32_t Character::Talk(const CHAR8 *text, float lipsync, const CHAR8 *caption, float speed,
                             float pitch, float intonation, float volume, bool skip) {
    if (!text)
        text = "";
    CSTRING spoken = text;
    // A caption shows while its talk is heard: a skipped talk shows none, and a talk without
    // text clears the caption whatever its own.
    Drawing *drawing = skip ? nullptr : Drawing::GetInstanceSuperCaption(this);
    if (drawing) {
        const bool ownCaption = *text != '\0' && caption && *caption;
        drawing->SuperCaption(ownCaption ? caption : text, voice, true);
        if (!ownCaption) {
            spoken = drawing->GetTextAnalyzedByXmlA();
        } else {
            CSTRING plain;
            if (drawing->GetTextAnalyzedByXmlA(text, plain))
                spoken = plain;
        }
    }
    if (skip)
        return 0;
    actions.talk.lipsync = lipsync;
    if (voice)
        voice->Speak(spoken.c_str(), speed, pitch, intonation, volume);
    return 0;
}

std::int32_t Character::Talkfile(const CHAR8 *filename, float lipsync, const CHAR8 *caption,
                                 bool skip) {
    if (skip)
        return 0;
    Drawing *drawing = Drawing::GetInstanceSuperCaption(this);
    if (drawing && caption && *caption)
        drawing->SuperCaption(caption, voice, true);
    // The same gain field as Talk: the last of the two sets it.
    actions.talk.lipsync = lipsync;
    if (voice)
        voice->Speakfile(filename);
    return 0;
}

std::int32_t Character::GetStatusTalk() {
    return voice && voice->GetStatusSpeak() ? 1 : 0;
}

std::int32_t Character::GetStatusTalkfile() {
    return voice && voice->GetStatusSpeakfile() ? 1 : 0;
}

double Character::TalkfileSecondsLeft() const {
    // The talk-file sound also carries the Japanese engine's speech: only a file counts.
    if (voice == nullptr || !voice->GetStatusUseSoundFile() || voice->GetTalkFileSound() == nullptr)
        return 0.0;
    return voice->GetTalkFileSound()->SecondsLeft();
}

double Character::TalkfileSeconds(const CHAR8 *filename) const {
    if (filename == nullptr || *filename == '\0')
        return 0.0;
    // A sound of its own, played never: the voice's sound may still carry an earlier talk.
    QorvObjectArgument argument;
    argument.device = GetDevice();
    argument.encoding = GetTypeEncode();
    Sound probe(argument);
    return probe.Open(filename) ? probe.PlaySeconds(0.0f, 0.0f, 1) : 0.0;
}

double Character::TalkSecondsLeft() const {
    return voice != nullptr ? voice->GetSpeechSecondsLeft() : 0.0;
}

void Character::calctalk() {
    const FrameParameters &p = frameParameters;
    TalkData &talk = actions.talk;
    GestureData &g = actions.gesture;
    const float vrate = frameTime;
    const float level = voice ? voice->GetLevelVoice() * talk.lipsync : 0.0f;

    talk.talkOffset.my = level * p.talkLipsyncJaw * p.talkLipsync;
    // The tilt words choose the head's axis even while the gestures are off.
    const float skull = level * p.talkLipsyncSkullRotation * p.talkLipsync;
    if (g.bits & kBitTiltLeft)
        talk.talkRotation.rz = skull;
    else if (g.bits & kBitTiltRight)
        talk.talkRotation.rz = -skull;
    else
        talk.talkRotation.rx = skull;
    talk.lipsyncLevel = level * p.talkLipsync;

    if (g.request)
        TakeGesture(g);
    if (!g.switchOn)
        return;
    StepTilts(g, level > kLoud, vrate);
    StepArms(g, level, vrate);
    Oscillate(&g.gains[kSwingPhase], (g.bits & kBitSwing) != 0, level, vrate);
    Oscillate(&g.gains[kTwistPhase], (g.bits & kBitTwist) != 0, level, vrate);
    Oscillate(&g.gains[kPitchPhase], (g.bits & kBitPitch) != 0, level, vrate);
    PlaceGestures(g, level);
}

} // namespace qorv
