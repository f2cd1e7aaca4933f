#pragma once
// TEMPORARY: a voice that says nothing: the statics that player start-up and shut-down call, and
// the operations a character calls on its own voice, each a no-op giving false or 0 (virtual,
// so that tests can record them); the voices and speech engines replace this file.
#include "foundation/QorvTypes.h"
#include "scene/QorvObject.h"

namespace qorv {

class Voice {
public:
    //! Starts the speech engines (the Japanese one needs nothing); true.
    static bool InitVoice();
    //! Ends the speech engines; true.
    static bool EndVoice();

    //! A voice without an engine.
    explicit Voice(const QorvObjectArgument &argument);
    virtual ~Voice();
    Voice(const Voice &) = delete;
    Voice &operator=(const Voice &) = delete;

    //! Would choose the engine and voice of the voice type; false.
    virtual bool SetVoice(const CHAR8 *voiceType, float adjustLevel, float adjustLowPass,
                          bool useConfiguredLevel, bool useConfiguredLowPass);
    //! Would update the speaking and talk-file flags once a frame.
    virtual void Polling();
    //! Would tell whether the voice speaks or plays a talk file; false.
    virtual bool GetStatus();
    //! The smoothed mouth level; 0.
    virtual float GetLevelVoice();
    //! Would pause, resume or stop the speech or talk file; false.
    virtual bool PauseVoice();
    virtual bool ResumeVoice();
    virtual bool StopVoice();
    //! Would speak the text or play the recorded file; false.
    virtual bool Speak(const CHAR8 *text, float speed, float pitch, float intonation, float volume);
    virtual bool Speakfile(const CHAR8 *fileName);
    //! Would tell whether synthesized speech or the talk file still runs; false.
    virtual bool GetStatusSpeak();
    virtual bool GetStatusSpeakfile();
};

} // namespace qorv
