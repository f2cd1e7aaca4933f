#pragma once
// A voice source with the voices a test gives: its samples are a square wave whose length
// follows the text and whose height follows the pitch, made at once. It counts its syntheses.
#include <atomic>
#include <mutex>

#include "platform/tts/VoiceSource.h"

namespace audiotest {

class FakeVoiceSource : public qorv::platform::VoiceSource {
public:
    //! `available` false: as a synthesiser whose data does not load.
    explicit FakeVoiceSource(std::vector<qorv::platform::SynthVoice> voices = {},
                             bool available = true);

    bool Available() override { return available_; }
    std::vector<qorv::platform::SynthVoice> Voices() override;
    unsigned SampleRate() override { return available_ ? 22050 : 0; }
    //! 2205 samples (0.1 s) per character of the text, +-(100 x pitch) in turn.
    bool Synthesize(const qorv::platform::SynthRequest &request, qorv::platform::PcmBytes &pcm,
                    const std::atomic<bool> *cancel) override;

    int Syntheses() const { return syntheses_; }
    //! The requests made, in order.
    std::vector<qorv::platform::SynthRequest> Requests() const;

    //! A voice of this name, identifier and language.
    static qorv::platform::SynthVoice Voice(const std::string &name, const std::string &identifier,
                                            const std::string &language = "xx");

private:
    std::vector<qorv::platform::SynthVoice> voices_;
    bool available_;
    std::atomic<int> syntheses_{0};
    mutable std::mutex mutex_;
    std::vector<qorv::platform::SynthRequest> requests_;
};

} // namespace audiotest
