/*
 * Lets the scene's movies drive an ordinary Sound through the MovieSound interface: the factory
 * makes a SoundTrack, which owns its Sound and passes the calls on unchanged, so the results are
 * those of Sound.
 */
#include "sound/MovieSoundTrack.h"

#include <utility>

#include "sound/Sound.h"

namespace qorv {

namespace {

class SoundTrack : public MovieSound {
public:
    explicit SoundTrack(const QorvObjectArgument &argument) : m_sound(argument) {}

    bool Open(uCHAR8 *pcm, uINT32 size, uINT32 rate, uINT32 bits, uINT32 channels) override {
        return m_sound.Open(pcm, size, rate, bits, channels);
    }
    // pcm has a name here and would bind as an lvalue; std::move passes the caller's bytes on for
    // taking.
    bool Open(platform::PcmBytes &&pcm, uINT32 rate, uINT32 bits, uINT32 channels) override {
        return m_sound.Open(std::move(pcm), rate, bits, channels);
    }
    bool Play(FLOAT32 from, FLOAT32 to, uINT32 repeat, bool skipscript) override {
        return m_sound.Play(from, to, repeat, skipscript);
    }
    bool Goto(FLOAT32 seconds) override { return m_sound.Goto(seconds); }
    bool Pause() override { return m_sound.Pause(); }
    bool Resume() override { return m_sound.Resume(); }
    bool Stop() override { return m_sound.Stop(); }

private:
    Sound m_sound;
};

} // namespace

std::unique_ptr<MovieSound> MakeMovieSoundTrack(const QorvObjectArgument &argument) {
    return std::make_unique<SoundTrack>(argument);
}

} // namespace qorv
