/*
 * Keeps the sound system running for the life of one SoundWorld, steps it frame by frame, and
 * assembles WAVE images as byte strings. Members are built before the constructor body and
 * destroyed after the destructor body, so seam_ is in place for both InitSound and EndSound. The
 * image builders write whatever sizes they are told, which lets tests produce damaged files.
 */
#include "SoundTestSupport.h"

#include "sound/QorvDirectSound.h"

namespace audiotest {

namespace {

std::string Le32(unsigned long long v) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    return s;
}

std::string Le16(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

} // namespace

SoundWorld::SoundWorld() {
    qorv::QorvObject::InitVrate();
    qorv::Sound::InitSound();
}

SoundWorld::~SoundWorld() {
    qorv::Sound::EndSound();
    qorv::Sound::SetMasterVolume(100, 0, 100, false);
    qorv::QorvObject::InitVrate();
}

std::unique_ptr<qorv::Sound> SoundWorld::Make() const {
    return std::make_unique<qorv::Sound>(qorv::QorvObjectArgument());
}

int SoundWorld::Frame(const std::vector<qorv::Sound *> &sounds) {
    for (qorv::Sound *sound : sounds) {
        sound->Animation();
    }
    qorv::Sound::Polling();
    const std::vector<float> mix = Output()->Pump(735);
    last_.clear();
    int loud = 0;
    // Samples lie in left and right pairs, so the step of two keeps the left ones.
    for (std::size_t i = 0; i + 1 < mix.size(); i += 2) {
        last_.push_back(mix[i]);
        loud += mix[i] != 0.0f ? 1 : 0;
    }
    return loud;
}

std::vector<unsigned char> Constant16(std::size_t count, int value) {
    return Pcm16(std::vector<int>(count, value));
}

std::string WaveImage(const std::vector<Chunk> &chunks, long long riffSize) {
    std::string body = "WAVE";
    for (const Chunk &c : chunks) {
        body += c.tag;
        // The size leaves out the pad byte: the body "abc" is written as 3 but takes 4 bytes when
        // padded.
        body += Le32(c.declared >= 0 ? static_cast<unsigned long long>(c.declared) : c.body.size());
        body += c.body;
        if (c.pad && c.body.size() % 2 == 1) {
            body.push_back('\0');
        }
    }
    return "RIFF" + Le32(riffSize >= 0 ? static_cast<unsigned long long>(riffSize) : body.size()) +
           body;
}

std::string FmtBody(unsigned channels, unsigned rate, unsigned bits, std::size_t extra) {
    const unsigned align = channels * bits / 8;
    return Le16(1) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits) +
           std::string(extra, '\0');
}

} // namespace audiotest
