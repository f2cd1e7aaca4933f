#pragma once
// TEMPORARY: only the voice statics that player start-up and shut-down call; the voices and
// speech engines replace this file.
namespace qorv {

class Voice {
public:
    //! Would start the speech engines; succeeds with nothing to do.
    static bool InitVoice();
    //! Would end the speech engines; succeeds with nothing to do.
    static bool EndVoice();
};

} // namespace qorv
