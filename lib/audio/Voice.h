#pragma once
// TEMPORARY: only the voice statics that player start-up and shut-down call; the voices
// replace this file.
namespace qorv {

class Voice {
public:
    //! Starts the speech engines (the Japanese one needs nothing); true.
    static bool InitVoice();
    //! Ends the speech engines; true.
    static bool EndVoice();
};

} // namespace qorv
