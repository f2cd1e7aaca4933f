#pragma once
// The mixer interface here: there are no recording mixers to switch, since a capture records
// the engine's own mix.
#include "sound/IMixerApi.h"

namespace qorv {

class NoMixerApi : public IMixerApi {
public:
    //! The one shared instance.
    static NoMixerApi &Instance();

    uINT32 GetNumDevs() override { return 0; }
    MMRESULT GetDevCaps(uINT32, uINT32 &) override { return MMSYSERR_NODRIVER; }
    MMRESULT Open(uINT32, HMIXER &) override { return MMSYSERR_NODRIVER; }
    MMRESULT Close(HMIXER) override { return MMSYSERR_NODRIVER; }
    MMRESULT GetDestination(HMIXER, uINT32, MixerLine &) override { return MMSYSERR_NODRIVER; }
    MMRESULT GetSource(HMIXER, uINT32, uINT32, MixerLine &) override { return MMSYSERR_NODRIVER; }
    MMRESULT GetLineById(HMIXER, uINT32, MixerLine &) override { return MMSYSERR_NODRIVER; }
    MMRESULT GetControls(HMIXER, uINT32, std::vector<MixerControl> &) override {
        return MMSYSERR_NODRIVER;
    }
    MMRESULT GetListLines(HMIXER, const MixerControl &, std::vector<uINT32> &) override {
        return MMSYSERR_NODRIVER;
    }
    MMRESULT GetValues(HMIXER, const MixerControl &, std::vector<std::int32_t> &) override {
        return MMSYSERR_NODRIVER;
    }
    MMRESULT SetValues(HMIXER, const MixerControl &, const std::vector<std::int32_t> &) override {
        return MMSYSERR_NODRIVER;
    }
};

} // namespace qorv
