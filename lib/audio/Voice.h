#pragma once
// TEMPORARY: only the voice statics that player start-up and shut-down call, and the speaking
// flag that captions wait for; the voices and speech engines replace this file.
namespace qorv {

class Voice {
public:
    //! Starts the speech engines (the Japanese one needs nothing); true.
    static bool InitVoice();
    //! Ends the speech engines; true.
    static bool EndVoice();

    // TEMPORARY: whether the voice speaks; nothing speaks yet, so tests set the flag.
    bool GetStatus() const { return m_speaking; }
    void SetStatusForTest(bool speaking) { m_speaking = speaking; }

private:
    bool m_speaking = false;
};

} // namespace qorv
