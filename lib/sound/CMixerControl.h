#pragma once
// Points the recording line of every mixer at a playback source before a capture and puts the
// previous setting back afterwards.
#include <vector>

#include "sound/IMixerApi.h"

namespace qorv {

class CMixerControl {
public:
    //! Works on `api` (null: the system's, which has no mixers here). Nothing switched yet.
    explicit CMixerControl(IMixerApi *api = nullptr);
    //! Closes the mixers still held; restores nothing.
    virtual ~CMixerControl();
    CMixerControl(const CMixerControl &) = delete;
    CMixerControl &operator=(const CMixerControl &) = delete;

    //! true: switches every wave-in multiplexer to the best playback source and unmutes the
    //! playback sources of wave-in lines; 0. false: restores; 0, or -1 when a setting fails.
    int ActivateWaveRecord(bool activate);

    MMRESULT m_LastError;
    bool m_MuxChanged;
    bool m_MuteChanged;

private:
    //! One switched multiplexer with the values it had before its first switch.
    struct MuxSlot {
        HMIXER mixer;
        MixerControl control;
        std::vector<std::int32_t> saved;
    };
    struct MuteSlot {
        HMIXER mixer = 0;
        MixerControl control;
        std::int32_t saved = 0;
        bool held = false;
    };

    void SwitchDevice(uINT32 device);
    void SwitchMultiplexer(HMIXER mixer, const MixerControl &control);
    void UnmuteSources(HMIXER mixer, uINT32 destination, const MixerLine &line);
    bool Holds(HMIXER mixer) const;
    void CloseIfUnheld(HMIXER mixer);

    IMixerApi &m_api;
    std::vector<MuxSlot> m_Muxes;
    MuteSlot m_Mute;
};

} // namespace qorv
