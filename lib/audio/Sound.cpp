/*
 * Holds one process-wide master volume with its range and ties sound start-up and shut-down to
 * creating and deleting the QorvDirectSound instance. The volume calls touch nothing but the three
 * stored numbers, so they work before InitSound and after EndSound.
 */
#include "audio/Sound.h"

#include <atomic>

#include "audio/QorvDirectSound.h"

namespace qorv {

namespace {

// The master volume is one process-wide setting; hosts set it without a player.
std::atomic<std::int32_t> g_volume{0};
std::atomic<std::int32_t> g_volumeMinimum{0};
std::atomic<std::int32_t> g_volumeMaximum{0};

} // namespace

Sound::Sound(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_SOUND);
}

Sound::~Sound() = default;

bool Sound::SetMasterVolume(std::int32_t value, std::int32_t minimum, std::int32_t maximum,
                            bool mute) {
    if (minimum > maximum || value < minimum || value > maximum) {
        return false;
    }
    g_volumeMinimum = minimum;
    g_volumeMaximum = maximum;
    // Muting keeps no copy of the value: 70 in 0..100 with mute stores 0, so unmuting takes a new
    // call with 70.
    g_volume = mute ? minimum : value;
    return true;
}

std::int32_t Sound::GetMasterVolume() {
    return g_volume;
}

std::int32_t Sound::GetMasterVolumeMinimum() {
    return g_volumeMinimum;
}

std::int32_t Sound::GetMasterVolumeMaximum() {
    return g_volumeMaximum;
}

bool Sound::InitSound() {
    QorvDirectSound::GetInstance();
    return true;
}

bool Sound::EndSound() {
    QorvDirectSound::DeleteInstance();
    return true;
}

} // namespace qorv
