// The recording-mixer switch over a scripted mixer: which source each multiplexer ends on, what
// is unmuted, and what a restore puts back.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "sound/CMixerControl.h"

using namespace qorv;

namespace {

// One scripted mixer device: lines by identifier, destinations, sources, controls and values.
class FakeMixer : public IMixerApi {
public:
    // A destination and a source share this type. Only a destination fills sources, and its
    // position in that list is the source index GetSource takes.
    struct Line {
        uINT32 type = 0;
        uINT32 channels = 2;
        std::vector<MixerControl> controls;
        std::vector<uINT32> sources; // destinations only
    };
    // The place of a line identifier in destinations is the destination index used by
    // GetDestination and GetSource.
    struct Device {
        std::vector<uINT32> destinations;
    };

    std::vector<Device> devices;
    std::map<uINT32, Line> lines;
    // Runs parallel to the control's entry in values: item i of a multiplexer is the line
    // listLines[id][i], and values[id][i] is its flag.
    std::map<uINT32, std::vector<uINT32>> listLines; // multiplexer items
    // Keyed by control identifier. A multiplexer has one flag per item, a mute switch a single
    // value that is 1 while muted.
    std::map<uINT32, std::vector<std::int32_t>> values;
    // Controls whose SetValues is to fail. A test can add one midway, so that switching works and
    // restoring does not.
    std::set<uINT32> failingSets;
    // Handles opened and not yet closed; the tests read it to see whether the switch still holds a
    // mixer.
    std::set<HMIXER> open;
    // Counts the writes that succeeded, so a test can show that nothing was touched.
    int sets = 0;

    uINT32 AddLine(uINT32 type, uINT32 channels = 2) {
        // Lines are not removed, so the size gives a new identifier each time: 100, 101 and so on.
        // Starting at 100 keeps them apart from small indexes, and a mix-up of the two fails at a
        // lookup.
        const uINT32 id = static_cast<uINT32>(lines.size()) + 100;
        lines[id].type = type;
        lines[id].channels = channels;
        return id;
    }
    //! A multiplexer on `destination` over `items` with the selected index (-1 none).
    uINT32 AddMux(uINT32 destination, const std::vector<uINT32> &items, int selected) {
        const uINT32 id = nextControl_++;
        lines[destination].controls.push_back(
            {id, MIXERCONTROL_CONTROLTYPE_MUX, static_cast<uINT32>(items.size())});
        listLines[id] = items;
        values[id].assign(items.size(), 0);
        // With -1 all flags stay 0, a multiplexer with no source chosen.
        if (selected >= 0) {
            values[id][selected] = 1;
        }
        return id;
    }
    // The item count is 0, as a mute switch has no list of lines, yet it still owns one value.
    uINT32 AddMute(uINT32 line, bool on) {
        const uINT32 id = nextControl_++;
        lines[line].controls.push_back({id, MIXERCONTROL_CONTROLTYPE_MUTE, 0});
        values[id] = {on ? 1 : 0};
        return id;
    }
    // Returns the index of the first flag that is set, or -1 if there is none. An unknown control
    // makes at() throw, so a wrong identifier fails the test and is not mistaken for "none".
    int Selected(uINT32 mux) const {
        const auto &v = values.at(mux);
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i]) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    uINT32 GetNumDevs() override { return static_cast<uINT32>(devices.size()); }
    MMRESULT GetDevCaps(uINT32 device, uINT32 &destinations) override {
        // The lookups by index use at(), so an index out of range throws and fails the test
        // loudly.
        destinations = static_cast<uINT32>(devices.at(device).destinations.size());
        return MMSYSERR_NOERROR;
    }
    MMRESULT Open(uINT32 device, HMIXER &mixer) override {
        // The open count is part of the handle: device 0 opened first gets 1010, device 1 opened
        // next gets 1021. A reopened device gets a new handle, so a stale one is not taken for it.
        // The numbers stay distinct as long as a test has fewer than ten devices.
        mixer = 1000 + device + 10 * (++opens_);
        open.insert(mixer);
        devices_[mixer] = device;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Close(HMIXER mixer) override {
        // Closing a handle twice, or one that was not opened, is an error, since erase then
        // removes nothing.
        return open.erase(mixer) == 1 ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
    }
    MMRESULT GetDestination(HMIXER mixer, uINT32 destination, MixerLine &line) override {
        return Fill(devices.at(devices_.at(mixer)).destinations.at(destination), line);
    }
    MMRESULT GetSource(HMIXER mixer, uINT32 destination, uINT32 source, MixerLine &line) override {
        // Two steps: the handle and destination index give the destination line, then the source
        // index picks from that line's sources.
        const uINT32 dest = devices.at(devices_.at(mixer)).destinations.at(destination);
        return Fill(lines.at(dest).sources.at(source), line);
    }
    MMRESULT GetLineById(HMIXER, uINT32 lineId, MixerLine &line) override {
        // An unknown line gives an error code here, where the index lookups throw.
        return lines.count(lineId) ? Fill(lineId, line) : MMSYSERR_ERROR;
    }
    MMRESULT GetControls(HMIXER, uINT32 lineId, std::vector<MixerControl> &controls) override {
        controls = lines.at(lineId).controls;
        return MMSYSERR_NOERROR;
    }
    MMRESULT GetListLines(HMIXER, const MixerControl &control,
                          std::vector<uINT32> &lineIds) override {
        lineIds = listLines.at(control.controlId);
        return MMSYSERR_NOERROR;
    }
    MMRESULT GetValues(HMIXER mixer, const MixerControl &control,
                       std::vector<std::int32_t> &v) override {
        // Values can be read and written only through an open handle. A restore therefore works
        // only if the handle was kept open or the mixer was opened again.
        if (!open.count(mixer)) {
            return MMSYSERR_ERROR;
        }
        v = values.at(control.controlId);
        return MMSYSERR_NOERROR;
    }
    MMRESULT SetValues(HMIXER mixer, const MixerControl &control,
                       const std::vector<std::int32_t> &v) override {
        // The size check matters for the restore: values remembered from a multiplexer of three
        // items are refused by one of five. A refused write changes neither the values nor the
        // count.
        if (!open.count(mixer) || failingSets.count(control.controlId) ||
            v.size() != values.at(control.controlId).size()) {
            return MMSYSERR_ERROR;
        }
        ++sets;
        values[control.controlId] = v;
        return MMSYSERR_NOERROR;
    }

private:
    MMRESULT Fill(uINT32 id, MixerLine &line) {
        const Line &l = lines.at(id);
        line.lineId = id;
        line.componentType = l.type;
        line.channels = l.channels;
        // Connections and controls are taken from the list sizes, so what a line reports agrees
        // with what GetSource and GetControls can return.
        line.connections = static_cast<uINT32>(l.sources.size());
        line.controls = static_cast<uINT32>(l.controls.size());
        return MMSYSERR_NOERROR;
    }
    uINT32 nextControl_ = 1;
    int opens_ = 0;
    std::map<HMIXER, uINT32> devices_;
};

// One device whose only destination is a wave-in line.
struct OneRecordingLine {
    FakeMixer api;
    uINT32 waveIn;
    // Adds device 0 with the wave-in line as destination 0. Tests then hang sources, multiplexers
    // and mute switches on waveIn.
    OneRecordingLine() {
        waveIn = api.AddLine(MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
        api.devices.push_back({{waveIn}});
    }
};

} // namespace

TEST(MixerControl, MultiplexerEndsOnThePlaybackMixAndIsRestored) {
    OneRecordingLine card;
    const uINT32 mic = card.api.AddLine(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
    const uINT32 line = card.api.AddLine(MIXERLINE_COMPONENTTYPE_SRC_LINE);
    const uINT32 mix = card.api.AddLine(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    const uINT32 mux = card.api.AddMux(card.waveIn, {mic, line, mix}, 0);
    // The control keeps using the fake through this pointer, so it is declared after the card and
    // is destroyed before it.
    CMixerControl control(&card.api);
    EXPECT_EQ(control.ActivateWaveRecord(true), 0);
    // The microphone at item 0 was chosen; the playback mix is item 2 and wins over both the
    // microphone and the line input.
    EXPECT_EQ(card.api.Selected(mux), 2);
    EXPECT_TRUE(control.m_MuxChanged);
    EXPECT_EQ(card.api.open.size(), 1u); // held for the restore
    EXPECT_EQ(control.ActivateWaveRecord(false), 0);
    // The original choice is back, and only then is the mixer closed.
    EXPECT_EQ(card.api.Selected(mux), 0);
    EXPECT_TRUE(card.api.open.empty());
    EXPECT_TRUE(control.m_MuxChanged); // not cleared by a restore
}

TEST(MixerControl, ChoicesAmongSources) {
    // Each case is one multiplexer: its items, the item chosen at first, the item expected after
    // switching, and whether that counts as a change. Together they show the order of preference,
    // how equal types are settled, and that synthesizer and undefined lines are not chosen.
    struct Case {
        const char *name;
        std::vector<std::pair<uINT32, uINT32>> items; // type, channels
        int selected;
        int expected;
        bool changed;
    } cases[] = {
        {"line to microphone",
         {{MIXERLINE_COMPONENTTYPE_SRC_LINE, 2},
          {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1},
          {MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY, 2}},
         0,
         1,
         true},
        {"two mixes, the later wins",
         {{MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2}, {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2}},
         -1,
         1,
         true},
        {"fewer channels do not replace",
         {{MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2}, {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 1}},
         -1,
         0,
         true},
        {"nothing usable",
         {{MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED, 2}, {MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, 2}},
         0,
         0,
         false},
        {"already the best",
         {{MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2}, {MIXERLINE_COMPONENTTYPE_SRC_LINE, 2}},
         0,
         0,
         false},
        {"speaker before digital",
         {{MIXERLINE_COMPONENTTYPE_SRC_DIGITAL, 2},
          {MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER, 1},
          {MIXERLINE_COMPONENTTYPE_SRC_ANALOG, 2}},
         -1,
         1,
         true},
    };
    for (const Case &c : cases) {
        // A new card for each case keeps identifiers, handles and values from carrying over.
        OneRecordingLine card;
        std::vector<uINT32> ids;
        for (const auto &item : c.items) {
            ids.push_back(card.api.AddLine(item.first, item.second));
        }
        const uINT32 mux = card.api.AddMux(card.waveIn, ids, c.selected);
        CMixerControl control(&card.api);
        EXPECT_EQ(control.ActivateWaveRecord(true), 0);
        EXPECT_EQ(card.api.Selected(mux), c.expected) << c.name;
        EXPECT_EQ(control.m_MuxChanged, c.changed) << c.name;
        // With nothing changed there is nothing to put back, so the mixer is closed at once and
        // not held until the restore.
        if (!c.changed) {
            EXPECT_TRUE(card.api.open.empty()) << c.name;
        }
        EXPECT_EQ(control.ActivateWaveRecord(false), 0);
        // Also covers the cases that began with -1: the restore writes all flags back to 0,
        // leaving no item chosen.
        EXPECT_EQ(card.api.Selected(mux), c.selected) << c.name;
        EXPECT_TRUE(card.api.open.empty()) << c.name;
    }
}

TEST(MixerControl, MuteSwitchesAreTurnedOffAndTheLastIsRestored) {
    OneRecordingLine card;
    const uINT32 line = card.api.AddLine(MIXERLINE_COMPONENTTYPE_SRC_LINE);
    const uINT32 mic = card.api.AddLine(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
    const uINT32 cd = card.api.AddLine(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC);
    // Mute switches are reached through the destination's sources, so these must be listed here.
    // The tests with a multiplexer only leave this list empty, as its items come from
    // GetListLines.
    card.api.lines[card.waveIn].sources = {line, mic, cd};
    const uINT32 lineMute = card.api.AddMute(line, true);
    const uINT32 micMute = card.api.AddMute(mic, true);
    const uINT32 cdMute = card.api.AddMute(cd, true);
    CMixerControl control(&card.api);
    EXPECT_EQ(control.ActivateWaveRecord(true), 0);
    EXPECT_TRUE(control.m_MuteChanged);
    // The wave-in line has no multiplexer, so muting and source choice are tracked by separate
    // flags.
    EXPECT_FALSE(control.m_MuxChanged);
    EXPECT_EQ(card.api.values[lineMute][0], 0);
    EXPECT_EQ(card.api.values[micMute][0], 0);
    EXPECT_EQ(card.api.values[cdMute][0], 1); // never a source of the recording
    EXPECT_EQ(control.ActivateWaveRecord(false), 0);
    // Only one mute switch is remembered. The line input is handled first and the microphone after
    // it, so the microphone is muted again and the line input stays unmuted.
    EXPECT_EQ(card.api.values[micMute][0], 1);
    EXPECT_EQ(card.api.values[lineMute][0], 0);
    EXPECT_TRUE(card.api.open.empty());
}

TEST(MixerControl, EachMultiplexerGetsItsOwnValuesBack) {
    FakeMixer api;
    const uINT32 first = api.AddLine(MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    const uINT32 second = api.AddLine(MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    api.devices.push_back({{first}});
    api.devices.push_back({{second}});
    // The two multiplexers differ in item count on purpose: if their remembered values were
    // swapped, the fake would refuse the write because of the size.
    std::vector<uINT32> three, five;
    for (uINT32 type : {MIXERLINE_COMPONENTTYPE_SRC_LINE, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
                        MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE}) {
        three.push_back(api.AddLine(type));
    }
    for (uINT32 type :
         {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY,
          MIXERLINE_COMPONENTTYPE_SRC_LINE, MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER,
          MIXERLINE_COMPONENTTYPE_SRC_ANALOG}) {
        five.push_back(api.AddLine(type));
    }
    const uINT32 muxThree = api.AddMux(first, three, 2);
    const uINT32 muxFive = api.AddMux(second, five, 1);
    CMixerControl control(&api);
    EXPECT_EQ(control.ActivateWaveRecord(true), 0);
    // The first moves from the microphone at 2 to the playback mix at 1. The second has no
    // playback mix and moves from the auxiliary input at 1 to the speaker at 3.
    EXPECT_EQ(api.Selected(muxThree), 1);
    EXPECT_EQ(api.Selected(muxFive), 3);
    // One handle per changed device is held until the restore.
    EXPECT_EQ(api.open.size(), 2u);
    EXPECT_EQ(control.ActivateWaveRecord(false), 0);
    EXPECT_EQ(api.values[muxThree], (std::vector<std::int32_t>{0, 0, 1}));
    EXPECT_EQ(api.values[muxFive], (std::vector<std::int32_t>{0, 1, 0, 0, 0}));
    EXPECT_TRUE(api.open.empty());
    // A second round remembers afresh.
    api.values[muxThree] = {1, 0, 0};
    EXPECT_EQ(control.ActivateWaveRecord(true), 0);
    EXPECT_EQ(api.Selected(muxThree), 1);
    EXPECT_EQ(control.ActivateWaveRecord(false), 0);
    // The choice made before the second round comes back, item 0, and not item 2 from the first
    // round.
    EXPECT_EQ(api.Selected(muxThree), 0);
}

TEST(MixerControl, AFailedRestoreIsReported) {
    OneRecordingLine card;
    const uINT32 mic = card.api.AddLine(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
    const uINT32 mix = card.api.AddLine(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    const uINT32 mux = card.api.AddMux(card.waveIn, {mic, mix}, 0);
    CMixerControl control(&card.api);
    control.ActivateWaveRecord(true);
    // Added only after switching, so the first write succeeds and the one that puts the microphone
    // back is refused.
    card.api.failingSets.insert(mux);
    EXPECT_EQ(control.ActivateWaveRecord(false), -1);
    EXPECT_EQ(control.m_LastError, MMSYSERR_ERROR);
    // The refused write leaves the recording on the playback mix.
    EXPECT_EQ(card.api.Selected(mux), 1);
}

TEST(MixerControl, NothingSwitchedRestoresNothing) {
    OneRecordingLine card;
    CMixerControl control(&card.api);
    // A restore with no switch before it is a success, not an error, and writes nothing.
    EXPECT_EQ(control.ActivateWaveRecord(false), 0);
    EXPECT_EQ(card.api.sets, 0);
    CMixerControl system; // no recording mixers here
    // Finding no mixers also counts as success, so a caller cannot tell from the result whether
    // anything was switched; the two flags below tell it.
    EXPECT_EQ(system.ActivateWaveRecord(true), 0);
    EXPECT_FALSE(system.m_MuxChanged);
    EXPECT_FALSE(system.m_MuteChanged);
    EXPECT_EQ(system.ActivateWaveRecord(false), 0);
}

TEST(MixerControl, DestructionClosesWithoutRestoring) {
    OneRecordingLine card;
    const uINT32 mic = card.api.AddLine(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
    const uINT32 mix = card.api.AddLine(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    const uINT32 mux = card.api.AddMux(card.waveIn, {mic, mix}, 0);
    {
        // The inner block ends the control's life while the card lives on, so its handles and
        // values can be checked afterwards.
        CMixerControl control(&card.api);
        control.ActivateWaveRecord(true);
        EXPECT_EQ(card.api.open.size(), 1u);
    }
    EXPECT_TRUE(card.api.open.empty());
    // The recording source stays on the playback mix: whoever wants the old choice back must call
    // ActivateWaveRecord(false) before the control is destroyed.
    EXPECT_EQ(card.api.Selected(mux), 1);
}
