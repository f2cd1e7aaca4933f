#pragma once
// The recording-mixer calls that CMixerControl makes: devices, their destination and source
// lines, and the multiplexer and mute controls on them. Results are mixer error codes (0 = no
// error).
#include <cstdint>
#include <vector>

#include "foundation/QorvTypes.h"

namespace qorv {

typedef std::uint32_t MMRESULT;
typedef std::uintptr_t HMIXER;

enum : MMRESULT { MMSYSERR_NOERROR = 0, MMSYSERR_ERROR = 1, MMSYSERR_NODRIVER = 6 };

enum : uINT32 {
    MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7,
    MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000,
    MIXERLINE_COMPONENTTYPE_SRC_DIGITAL = 0x1001,
    MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002,
    MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003,
    MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004,
    MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005,
    MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE = 0x1006,
    MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER = 0x1007,
    MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008,
    MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = 0x1009,
    MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A,
    MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002,
    MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001,
};

//! One line of a mixer: a destination, or a source connected to one.
struct MixerLine {
    uINT32 lineId = 0;
    uINT32 componentType = 0;
    uINT32 channels = 0;
    uINT32 connections = 0; //!< sources of a destination
    uINT32 controls = 0;
};

//! One control of a line; `items` is the list length of a multiplexer (0 otherwise).
struct MixerControl {
    uINT32 controlId = 0;
    uINT32 controlType = 0;
    uINT32 items = 0;
};

class IMixerApi {
public:
    virtual ~IMixerApi() = default;
    virtual uINT32 GetNumDevs() = 0;
    //! Destination count of a device.
    virtual MMRESULT GetDevCaps(uINT32 device, uINT32 &destinations) = 0;
    virtual MMRESULT Open(uINT32 device, HMIXER &mixer) = 0;
    virtual MMRESULT Close(HMIXER mixer) = 0;
    virtual MMRESULT GetDestination(HMIXER mixer, uINT32 destination, MixerLine &line) = 0;
    virtual MMRESULT GetSource(HMIXER mixer, uINT32 destination, uINT32 source,
                               MixerLine &line) = 0;
    virtual MMRESULT GetLineById(HMIXER mixer, uINT32 lineId, MixerLine &line) = 0;
    virtual MMRESULT GetControls(HMIXER mixer, uINT32 lineId,
                                 std::vector<MixerControl> &controls) = 0;
    //! The line identifier behind each item of a multiplexer's list.
    virtual MMRESULT GetListLines(HMIXER mixer, const MixerControl &control,
                                  std::vector<uINT32> &lineIds) = 0;
    //! One value per item (one for a switch), as 32-bit booleans.
    virtual MMRESULT GetValues(HMIXER mixer, const MixerControl &control,
                               std::vector<std::int32_t> &values) = 0;
    virtual MMRESULT SetValues(HMIXER mixer, const MixerControl &control,
                               const std::vector<std::int32_t> &values) = 0;
};

} // namespace qorv
