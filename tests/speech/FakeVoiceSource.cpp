/*
 * Makes sound from the request alone, so a test can work out beforehand how much it will hear and
 * how loud. The request list is guarded by the mutex, so it can be read while another thread
 * synthesises.
 */
#include "FakeVoiceSource.h"

namespace audiotest {

FakeVoiceSource::FakeVoiceSource(std::vector<qorv::platform::SynthVoice> voices, bool available)
    : voices_(std::move(voices)), available_(available) {}

std::vector<qorv::platform::SynthVoice> FakeVoiceSource::Voices() {
    return available_ ? voices_ : std::vector<qorv::platform::SynthVoice>();
}

bool FakeVoiceSource::Synthesize(const qorv::platform::SynthRequest &request,
                                 qorv::platform::PcmBytes &pcm, const std::atomic<bool> *cancel) {
    pcm.clear();
    ++syntheses_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the checks below, so refused and cancelled requests are counted and
        // listed too.
        requests_.push_back(request);
    }
    if (!available_ || (cancel != nullptr && cancel->load())) {
        return false;
    }
    const int height = 100 * request.pitch;
    // The size is in bytes: "ab" at pitch 5 gives 4410 samples of 500 and -500 in turn, while one
    // three-byte UTF-8 character gives 6615.
    for (std::size_t i = 0; i < request.text.size() * 2205; ++i) {
        const std::int16_t sample = static_cast<std::int16_t>(i % 2 == 0 ? height : -height);
        const std::uint8_t *bytes = reinterpret_cast<const std::uint8_t *>(&sample);
        pcm.insert(pcm.end(), bytes, bytes + sizeof sample);
    }
    // An empty text yields no samples and so counts as a failure.
    return !pcm.empty();
}

std::vector<qorv::platform::SynthRequest> FakeVoiceSource::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

qorv::platform::SynthVoice FakeVoiceSource::Voice(const std::string &name,
                                                  const std::string &identifier,
                                                  const std::string &language) {
    qorv::platform::SynthVoice voice;
    voice.name = name;
    voice.identifier = identifier;
    voice.language = language;
    return voice;
}

} // namespace audiotest
