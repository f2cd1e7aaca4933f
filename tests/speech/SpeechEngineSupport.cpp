/*
 * Plays an engine's speech by pumping frames on the calling thread, then copies what the sound's
 * buffer holds. The speaking status is read before each frame, so an engine that has not started
 * yet gives 0 loud samples at once; callers wait for the start first.
 */
#include "SpeechEngineSupport.h"

#include <cstring>

#include "sound/QorvDirectSound.h"

namespace audiotest {

int PlayOut(SoundWorld &world, qorv::Sound *sound, qorv::QorvSpeech &engine,
            std::vector<double> *levels, int limitMs) {
    int loud = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (engine.GetStatusSpeaking()) {
        if (std::chrono::steady_clock::now() > until) {
            return -1;
        }
        loud += world.Frame({sound});
        if (levels != nullptr) {
            levels->push_back(engine.GetAudioLevel());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return loud;
}

std::vector<std::int16_t> SoundSamples(qorv::Sound *sound) {
    qorv::QorvDirectSound *device = qorv::Sound::GetSoundController();
    if (device == nullptr || sound == nullptr || !sound->HasBufferNumber()) {
        return {};
    }
    const qorv::SoundBufferEntry &entry = device->m_SecondaryBuffers[sound->GetBufferNumber()];
    // The size is in bytes, two to a sample. A buffer without PCM data gives that many zeros.
    std::vector<std::int16_t> samples(entry.dataSize / 2);
    if (entry.pcmData != nullptr) {
        std::memcpy(samples.data(), entry.pcmData, samples.size() * 2);
    }
    return samples;
}

} // namespace audiotest
