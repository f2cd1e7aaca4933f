/*
 * Switches the wave-in lines of the mixers to a playback source for a recording, and undoes it on
 * request. Activation walks devices, then their destinations, then multiplexers and mute switches,
 * and records the old values in m_Muxes and m_Mute before it writes new ones. Those records also
 * decide which mixer handles stay open: a handle is closed once no record refers to it. Restoring
 * works through the records and removes each one after its values are written back, so a failed
 * restore can be called again.
 */
#include "sound/CMixerControl.h"

#include <algorithm>

#include "sound/NoMixerApi.h"

namespace qorv {

namespace {

// Playback sources a recording may take, best first.
const uINT32 kSourcePreference[] = {
    MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,    MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER,
    MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERLINE_COMPONENTTYPE_SRC_DIGITAL,
    MIXERLINE_COMPONENTTYPE_SRC_ANALOG,     MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY,
    MIXERLINE_COMPONENTTYPE_SRC_LINE,
};

//! 1 (best) to 7; 0 for a type never chosen.
int Rank(uINT32 componentType) {
    // The place in the table is the rank: wave-out gives 1, line gives 7. An undefined type is not
    // listed and gives 0.
    for (std::size_t i = 0; i < sizeof(kSourcePreference) / sizeof(kSourcePreference[0]); ++i) {
        if (kSourcePreference[i] == componentType) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

} // namespace

// Held by reference and still called in the destructor, so a passed `api` must outlive this
// object.
CMixerControl::CMixerControl(IMixerApi *api)
    : m_LastError(0), m_MuxChanged(false), m_MuteChanged(false),
      m_api(api != nullptr ? *api : NoMixerApi::Instance()) {}

CMixerControl::~CMixerControl() {
    std::vector<HMIXER> open;
    for (const MuxSlot &slot : m_Muxes) {
        open.push_back(slot.mixer);
    }
    if (m_Mute.held) {
        open.push_back(m_Mute.mixer);
    }
    // Several records may share one handle, so duplicates are removed and each mixer is closed
    // once.
    std::sort(open.begin(), open.end());
    open.erase(std::unique(open.begin(), open.end()), open.end());
    for (HMIXER mixer : open) {
        m_api.Close(mixer);
    }
}

// Activation returns 0 even if devices were skipped or settings refused; m_MuxChanged and
// m_MuteChanged tell whether a write succeeded. A failed restore stops there with the code in
// m_LastError.
int CMixerControl::ActivateWaveRecord(bool activate) {
    if (activate) {
        const uINT32 devices = m_api.GetNumDevs();
        for (uINT32 device = 0; device < devices; ++device) {
            SwitchDevice(device);
        }
        return 0;
    }
    // Each multiplexer gets back the values it had before its own first switch.
    while (!m_Muxes.empty()) {
        MuxSlot &slot = m_Muxes.front();
        const MMRESULT result = m_api.SetValues(slot.mixer, slot.control, slot.saved);
        // The record stays at the front on failure, so the next restore begins with it. The mute
        // switch is not reached until all multiplexers are done.
        if (result != MMSYSERR_NOERROR) {
            m_LastError = result;
            return -1;
        }
        // Copied out because the erase ends the life of what `slot` refers to. The erase comes
        // before the close test, or Holds would still find this record.
        const HMIXER mixer = slot.mixer;
        m_Muxes.erase(m_Muxes.begin());
        CloseIfUnheld(mixer);
    }
    if (m_Mute.held) {
        const MMRESULT result = m_api.SetValues(m_Mute.mixer, m_Mute.control, {m_Mute.saved});
        if (result != MMSYSERR_NOERROR) {
            m_LastError = result;
            return -1;
        }
        // Cleared first, otherwise Holds would count this record and the mixer would stay open.
        m_Mute.held = false;
        CloseIfUnheld(m_Mute.mixer);
        m_Mute.mixer = 0;
    }
    return 0;
}

bool CMixerControl::Holds(HMIXER mixer) const {
    for (const MuxSlot &slot : m_Muxes) {
        if (slot.mixer == mixer) {
            return true;
        }
    }
    return m_Mute.held && m_Mute.mixer == mixer;
}

void CMixerControl::CloseIfUnheld(HMIXER mixer) {
    if (!Holds(mixer)) {
        m_api.Close(mixer);
    }
}

// Failures here are not reported: a device that cannot be asked or opened is passed over, and so
// is a destination whose line or controls cannot be read.
void CMixerControl::SwitchDevice(uINT32 device) {
    uINT32 destinations = 0;
    if (m_api.GetDevCaps(device, destinations) != MMSYSERR_NOERROR) {
        return;
    }
    HMIXER mixer = 0;
    if (m_api.Open(device, mixer) != MMSYSERR_NOERROR) {
        return;
    }
    for (uINT32 destination = 0; destination < destinations; ++destination) {
        MixerLine line;
        if (m_api.GetDestination(mixer, destination, line) != MMSYSERR_NOERROR) {
            continue;
        }
        std::vector<MixerControl> controls;
        if (m_api.GetControls(mixer, line.lineId, controls) != MMSYSERR_NOERROR) {
            continue;
        }
        if (line.componentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
            continue;
        }
        for (const MixerControl &control : controls) {
            if (control.controlType == MIXERCONTROL_CONTROLTYPE_MUX) {
                SwitchMultiplexer(mixer, control);
            }
        }
        UnmuteSources(mixer, destination, line);
    }
    // Stays open if a switch was recorded on it, since the restore needs the same handle.
    CloseIfUnheld(mixer);
}

void CMixerControl::SwitchMultiplexer(HMIXER mixer, const MixerControl &control) {
    std::vector<uINT32> lineIds;
    std::vector<std::int32_t> values;
    // The two lists are read in parallel, line i with value i, so unequal lengths make the control
    // unusable.
    if (m_api.GetListLines(mixer, control, lineIds) != MMSYSERR_NOERROR ||
        m_api.GetValues(mixer, control, values) != MMSYSERR_NOERROR ||
        lineIds.size() != values.size()) {
        return;
    }
    uINT32 bestType = MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;
    // Finds the type of the source selected now, taking the last one if several are set. If none
    // is set or its line cannot be read, the type stays undefined with rank 0, and any ranked
    // source may replace it.
    for (std::size_t i = values.size(); i-- > 0;) {
        if (values[i] != 0) {
            MixerLine line;
            if (m_api.GetLineById(mixer, lineIds[i], line) == MMSYSERR_NOERROR) {
                bestType = line.componentType;
            }
            break;
        }
    }
    uINT32 bestChannels = 0;
    for (std::size_t i = 0; i < lineIds.size(); ++i) {
        MixerLine line;
        if (m_api.GetLineById(mixer, lineIds[i], line) != MMSYSERR_NOERROR) {
            continue;
        }
        const int rank = Rank(line.componentType);
        const int bestRank = Rank(bestType);
        // Passes over unlisted types, worse ranks, the line already selected, and a line of the
        // same type with fewer channels. With the microphone (3) selected, line (7) is skipped and
        // wave-out (1) is taken; a later wave-out line then needs at least as many channels.
        if (rank == 0 || (bestRank != 0 && rank > bestRank) || values[i] != 0 ||
            (line.componentType == bestType && line.channels < bestChannels)) {
            continue;
        }
        MuxSlot *slot = nullptr;
        for (MuxSlot &s : m_Muxes) {
            if (s.mixer == mixer && s.control.controlId == control.controlId) {
                slot = &s;
            }
        }
        // One pass may switch the same multiplexer several times. Only the first adds a record,
        // while `values` still holds the original setting; later ones must not overwrite it.
        if (slot == nullptr) {
            m_Muxes.push_back(MuxSlot{mixer, control, values});
        }
        // Exactly one source is selected: with four lines and i = 2 the values are 0, 0, 1, 0.
        std::vector<std::int32_t> selected(values.size(), 0);
        selected[i] = 1;
        if (m_api.SetValues(mixer, control, selected) == MMSYSERR_NOERROR) {
            // Kept in step with the control, so the tests for the remaining lines compare against
            // the new selection. A refused write leaves the old choice as the one to beat.
            values = selected;
            bestType = line.componentType;
            bestChannels = line.channels;
            m_MuxChanged = true;
        }
    }
}

void CMixerControl::UnmuteSources(HMIXER mixer, uINT32 destination, const MixerLine &line) {
    for (uINT32 source = 0; source < line.connections; ++source) {
        MixerLine sourceLine;
        if (m_api.GetSource(mixer, destination, source, sourceLine) != MMSYSERR_NOERROR ||
            sourceLine.controls == 0) {
            continue;
        }
        std::vector<MixerControl> controls;
        if (m_api.GetControls(mixer, sourceLine.lineId, controls) != MMSYSERR_NOERROR ||
            Rank(sourceLine.componentType) == 0) {
            continue;
        }
        for (const MixerControl &control : controls) {
            if (control.controlType != MIXERCONTROL_CONTROLTYPE_MUTE) {
                continue;
            }
            std::vector<std::int32_t> value;
            // A switch that is already off needs no write and must not take the place of a
            // recorded one.
            if (m_api.GetValues(mixer, control, value) != MMSYSERR_NOERROR || value.empty() ||
                value[0] == 0) {
                continue;
            }
            // Only the switch found last is remembered; a mixer held for an earlier one alone
            // is closed.
            const HMIXER previous = m_Mute.mixer;
            const bool hadPrevious = m_Mute.held;
            m_Mute.held = true;
            m_Mute.mixer = mixer;
            m_Mute.control = control;
            m_Mute.saved = value[0];
            // The current mixer is left alone because SwitchDevice is still using it. m_Mute
            // already names the new switch, so the previous mixer stays open only if a multiplexer
            // record needs it.
            if (hadPrevious && previous != mixer) {
                CloseIfUnheld(previous);
            }
            // The record is kept even if this write fails; a restore then writes back the value
            // the switch already had.
            if (m_api.SetValues(mixer, control, {0}) == MMSYSERR_NOERROR) {
                m_MuteChanged = true;
            }
        }
    }
}

} // namespace qorv
