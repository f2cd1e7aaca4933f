#pragma once
// TEMPORARY: only the sound statics that player start-up and shut-down call; the sound objects
// and the sound device replace this file.
namespace qorv {

class Sound {
public:
    //! Would create the sound device and clear the sound list; succeeds with nothing to do.
    static bool InitSound();
    //! Would stop every sound and release the device; succeeds with nothing to do.
    static bool EndSound();
};

} // namespace qorv
