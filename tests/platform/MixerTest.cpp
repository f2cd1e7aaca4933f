// The mixer: sums, gains, the master gain and the clamp, resampling, formats and ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/audio/PcmSource.h"

using qorv::platform::Mixer;

namespace {

// Lays samples out low byte first, as 16-bit PCM is read here: -16384 is 0xC000 and becomes 00 C0.
// For a stereo voice the caller passes left and right samples in turn.
std::vector<std::uint8_t> Mono16(const std::vector<std::int16_t> &samples) {
    std::vector<std::uint8_t> bytes;
    for (std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    return bytes;
}

std::vector<float> Render(Mixer &mixer, std::size_t frames) {
    // 99 lies far outside the clamped range of -1 to 1, so a sample that the render pass leaves
    // unwritten shows up in the comparisons.
    std::vector<float> out(frames * 2, 99.0f);
    mixer.Render(out.data(), frames);
    return out;
}

// PCM in memory handed out a small window at a time, each window copied afresh so that a read
// past what it gave would show; it records every request.
class WindowedSource : public qorv::platform::PcmSource {
public:
    WindowedSource(const std::vector<std::uint8_t> &bytes, unsigned frameBytes,
                   std::uint64_t window)
        : m_bytes(bytes), m_frameBytes(frameBytes), m_window(window) {}

    // The division drops a partial last frame.
    std::uint64_t FrameCount() const override { return m_bytes.size() / m_frameBytes; }
    std::uint64_t WindowFrames() const override { return m_window; }
    const std::uint8_t *Window(std::uint64_t first, std::uint64_t count, std::uint64_t &base,
                               std::uint64_t &limit) override {
        ++requests;
        // The rules a reader must keep: at least one frame, no more than a window, and nothing
        // past the end. A breach is counted as well as refused, so a test can find it even if the
        // mixer carries on.
        if (count == 0 || count > m_window || first + count > FrameCount()) {
            ++badRequests;
            return nullptr;
        }
        // Two frames of history, as a real stream keeps some.
        base = first - std::min<std::uint64_t>(first, std::min<std::uint64_t>(2, m_window - count));
        // With a window of 7, a request for 2 frames at 10 gives base 8 and limit 15. With a
        // window of 2 the same request leaves no room for history, so base is 10. History is at
        // most the window less the count, so the span asked for always fits.
        limit = std::min(base + m_window, FrameCount());
        // The next call overwrites this buffer, so a returned pointer holds only until then.
        m_held.assign(m_bytes.begin() + base * m_frameBytes,
                      m_bytes.begin() + limit * m_frameBytes);
        return m_held.data();
    }

    int requests = 0;
    int badRequests = 0;

private:
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::uint8_t> m_held;
    unsigned m_frameBytes;
    std::uint64_t m_window;
};

} // namespace

// Plays the same random bytes through two mixers, one reading memory and one reading windows, and
// asks for identical samples, positions and end after every pass. The windows run from 2 frames,
// the least a source may offer, to 1000, which is more than the whole voice.
TEST(Mixer, AVoiceReadAWindowAtATimeMixesAsTheSameBytesInMemory) {
    struct Case {
        std::uint32_t rate, bits, channels;
        std::uint64_t window;
    } cases[] = {
        {44100, 16, 2, 2}, {44100, 16, 1, 5}, {22050, 16, 2, 7}, {48000, 16, 1, 64},
        {11025, 8, 1, 3},  {32000, 8, 2, 16}, {96000, 16, 2, 9}, {8000, 16, 1, 1000},
    };
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.bits) + "/" +
                     std::to_string(c.channels) + " window " + std::to_string(c.window));
        // Bytes in a frame over all its channels: 4 for 16-bit stereo, 1 for 8-bit mono.
        const unsigned frameBytes = c.channels * c.bits / 8;
        std::vector<std::uint8_t> bytes(frameBytes * 777);
        for (std::uint8_t &b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        WindowedSource source(bytes, frameBytes, c.window);
        Mixer plain(44100);
        Mixer streamed(44100);
        const int p = plain.AddVoice(bytes.data(), static_cast<std::uint32_t>(bytes.size()), c.rate,
                                     c.bits, c.channels);
        const int s = streamed.AddVoice(&source, c.rate, c.bits, c.channels);
        ASSERT_GE(p, 0);
        ASSERT_GE(s, 0);
        EXPECT_EQ(streamed.FrameCount(s), 777u);
        for (Mixer *m : {&plain, &streamed}) {
            m->SetGain(m == &plain ? p : s, 0.7f);
            m->Play(m == &plain ? p : s);
        }
        // Passes of uneven sizes, a jump back and one ahead, then to the end.
        const std::size_t passes[] = {1, 13, 100, 3, 250, 64};
        int pass = 0;
        // Goes on until both have ended, so a voice that ends a pass early is caught by the
        // comparison below rather than ending the loop.
        while (plain.IsPlaying(p) || streamed.IsPlaying(s)) {
            // A bound against a voice that does not end. The slowest case, 8000 Hz, needs about
            // 4,300 output frames for its 777, and six passes give 431, so some 60 passes are
            // enough.
            ASSERT_LT(pass, 200);
            // At 44100 Hz the first three passes reach frame 114 and the jump goes back to 10; two
            // passes later the voice is at 263 and jumps ahead to 500. Both mixers must also agree
            // on whether the jump was accepted.
            if (pass == 3 || pass == 5) {
                const std::uint64_t to = pass == 3 ? 10 : 500;
                ASSERT_EQ(plain.SetPosition(p, to), streamed.SetPosition(s, to));
            }
            const std::size_t n = passes[pass % 6];
            const std::vector<float> a = Render(plain, n);
            const std::vector<float> b = Render(streamed, n);
            // Exact equality of floats is meant: both paths must do the same arithmetic on the
            // same frames, even where two neighbouring frames fall into different windows.
            ASSERT_EQ(a, b) << "pass " << pass;
            ASSERT_EQ(plain.Position(p), streamed.Position(s)) << "pass " << pass;
            ASSERT_EQ(plain.IsPlaying(p), streamed.IsPlaying(s)) << "pass " << pass;
            ++pass;
        }
        EXPECT_EQ(streamed.Position(s), 777u);
        EXPECT_EQ(source.badRequests, 0);

        // Reads of any span give the same bytes; a read past the end stops there.
        for (const std::uint64_t at :
             {0ull, 1ull, 37ull, static_cast<unsigned long long>(bytes.size() - 3)}) {
            std::vector<std::uint8_t> got(300, 0xAB);
            // Offsets and sizes here are bytes, not frames: 37 falls inside a 4-byte frame, and
            // the last offset leaves just 3 bytes to read. With a window of 2 such frames, 300
            // bytes have to be gathered from many requests.
            const std::size_t n = streamed.Read(s, at, got.data(), got.size());
            const std::size_t expected = std::min<std::size_t>(300, bytes.size() - at);
            ASSERT_EQ(n, expected) << at;
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, bytes.begin() + at)) << at;
            EXPECT_EQ(plain.Read(p, at, got.data(), got.size()), expected) << at;
        }
        // At the very end there is nothing to copy, so the null destination is not touched.
        EXPECT_EQ(streamed.Read(s, bytes.size(), nullptr, 4), 0u);
        EXPECT_EQ(source.badRequests, 0);
    }
}

TEST(Mixer, AnEmptySourceOrOneWithoutRoomForTwoFramesIsRefused) {
    Mixer mixer;
    const std::vector<std::uint8_t> none;
    WindowedSource empty(none, 2, 8);
    EXPECT_EQ(mixer.AddVoice(&empty, 44100, 16, 1), -1);
    const std::vector<std::uint8_t> bytes(64, 0);
    // There are 32 frames of data here; it is the window of one frame that gets the source
    // refused, since blending needs a frame and its neighbour together.
    WindowedSource narrow(bytes, 2, 1);
    EXPECT_EQ(mixer.AddVoice(&narrow, 44100, 16, 1), -1);
    EXPECT_EQ(mixer.AddVoice(static_cast<qorv::platform::PcmSource *>(nullptr), 44100, 16, 1), -1);
    WindowedSource fine(bytes, 2, 2);
    // The format is checked for sources too. The same source is accepted on the next line at 16
    // bits, so the depth alone made the difference.
    EXPECT_EQ(mixer.AddVoice(&fine, 44100, 24, 1), -1);
    EXPECT_GE(mixer.AddVoice(&fine, 44100, 16, 1), 0);
}

TEST(Mixer, TwoQuarterVoicesSumToHalf) {
    Mixer mixer(44100);
    const auto bytes = Mono16(std::vector<std::int16_t>(64, 8192)); // 0.25
    const int a = mixer.AddVoice(bytes.data(), bytes.size(), 44100, 16, 1);
    const int b = mixer.AddVoice(bytes.data(), bytes.size(), 44100, 16, 1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    mixer.Play(a);
    mixer.Play(b);
    const auto out = Render(mixer, 16);
    for (float v : out) {
        EXPECT_FLOAT_EQ(v, 0.5f);
    }
}

TEST(Mixer, GainOfVolumes) {
    // Volumes are hundredths of a decibel, so the gain is 10^(volume / 2000): -600 gives 0.501187
    // and -2000 gives 0.1.
    EXPECT_EQ(Mixer::GainFromVolume(0), 1.0f);
    EXPECT_NEAR(Mixer::GainFromVolume(-600), 0.501187f, 1e-5);
    EXPECT_NEAR(Mixer::GainFromVolume(-2000), 0.1f, 1e-6);
    // The formula would give 0.00001 here; from -10000 down the gain is exactly zero instead,
    // which the silence test below relies on.
    EXPECT_EQ(Mixer::GainFromVolume(-10000), 0.0f);
    EXPECT_EQ(Mixer::GainFromVolume(-20000), 0.0f);
}

TEST(Mixer, VoiceAtMinus600IsAboutHalfAmplitude) {
    Mixer mixer(44100);
    const auto bytes = Mono16(std::vector<std::int16_t>(64, 16384)); // 0.5
    const int v = mixer.AddVoice(bytes.data(), bytes.size(), 44100, 16, 1);
    mixer.SetGain(v, Mixer::GainFromVolume(-600));
    mixer.Play(v);
    const auto out = Render(mixer, 8);
    for (float x : out) {
        // The margin is 0.2 % of the expected level, enough for 0.501 standing in for 0.501187.
        EXPECT_NEAR(x, 0.5f * 0.501f, 0.5f * 0.501f * 0.002f);
    }
}

TEST(Mixer, SilenceIsExactZeroAsVoiceAndAsMaster) {
    const auto bytes = Mono16(std::vector<std::int16_t>(64, 30000));
    struct Case {
        std::int32_t voice;
        std::int32_t master;
    } cases[] = {{-10000, 0}, {0, -10000}, {-10000, -10000}};
    for (const Case &c : cases) {
        Mixer mixer(44100);
        const int v = mixer.AddVoice(bytes.data(), bytes.size(), 44100, 16, 1);
        mixer.SetGain(v, Mixer::GainFromVolume(c.voice));
        mixer.SetMasterGain(Mixer::GainFromVolume(c.master));
        mixer.Play(v);
        const auto out = Render(mixer, 16);
        for (float x : out) {
            EXPECT_EQ(x, 0.0f) << c.voice << " " << c.master;
        }
        // Silence does not stop a voice: it still counts as playing while its gain or the master
        // gain is zero.
        EXPECT_TRUE(mixer.IsPlaying(v));
    }
}

TEST(Mixer, SumIsClampedToFullScaleAfterTheMasterGain) {
    Mixer mixer(44100);
    // Each of these samples is 32767 / 32768, about 0.99997, so two voices sum to about 1.99994
    // and have to be cut to 1.
    const auto high = Mono16(std::vector<std::int16_t>(8, 32767));
    const auto low = Mono16(std::vector<std::int16_t>(8, -32768));
    const int a = mixer.AddVoice(high.data(), high.size(), 44100, 16, 1);
    const int b = mixer.AddVoice(high.data(), high.size(), 44100, 16, 1);
    mixer.Play(a);
    mixer.Play(b);
    auto out = Render(mixer, 4);
    for (float x : out) {
        EXPECT_EQ(x, 1.0f);
    }
    // Master after the sum: 2 x 0.99997 x 0.5 is not clamped.
    mixer.SetPosition(a, 0);
    // Four of the eight frames have been played; going back to 0 leaves enough for the second pass
    // to stay clear of the end.
    mixer.SetPosition(b, 0);
    mixer.Play(a);
    mixer.Play(b);
    mixer.SetMasterGain(0.5f);
    out = Render(mixer, 4);
    // Clamping before the master gain would give 1.0 x 0.5 = 0.5 here, so this value tells the two
    // orders apart.
    EXPECT_NEAR(out[0], 32767.0f / 32768.0f, 1e-6);

    Mixer negative(44100);
    const int c = negative.AddVoice(low.data(), low.size(), 44100, 16, 1);
    const int d = negative.AddVoice(low.data(), low.size(), 44100, 16, 1);
    negative.Play(c);
    negative.Play(d);
    out = Render(negative, 4);
    for (float x : out) {
        EXPECT_EQ(x, -1.0f);
    }
}

TEST(Mixer, EightBitIsUnsignedAroundOneTwentyEight) {
    Mixer mixer(8000);
    // A byte b becomes (b - 128) / 127: 128 is 0, 255 is 1 and 1 is -1. The voice runs at the
    // mixer's own rate, so each byte is one output frame, and the even indices below are its left
    // samples.
    const std::vector<std::uint8_t> bytes = {128, 255, 1, 0};
    const int v = mixer.AddVoice(bytes.data(), bytes.size(), 8000, 8, 1);
    mixer.Play(v);
    const auto out = Render(mixer, 4);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    EXPECT_FLOAT_EQ(out[4], -1.0f);
    EXPECT_EQ(out[6], -1.0f); // -128/127, clamped
}

TEST(Mixer, StereoKeepsChannelsAndMonoFeedsBoth) {
    Mixer mixer(44100);
    // Two frames, left then right: 8192 / 32768 is 0.25 and -16384 / 32768 is -0.5.
    const auto stereo = Mono16({8192, -16384, 8192, -16384});
    const int v = mixer.AddVoice(stereo.data(), stereo.size(), 44100, 16, 2);
    mixer.Play(v);
    const auto out = Render(mixer, 2);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
    EXPECT_FLOAT_EQ(out[2], 0.25f);
    EXPECT_FLOAT_EQ(out[3], -0.5f);
}

TEST(Mixer, LinearResamplingHoldsTheLastSample) {
    Mixer mixer(44100);
    const auto bytes = Mono16({0, 16384});
    const int v = mixer.AddVoice(bytes.data(), bytes.size(), 22050, 16, 1);
    mixer.Play(v);
    const auto out = Render(mixer, 6);
    // Each output frame moves half a source frame: positions 0, 0.5, 1 and 1.5 give 0, 0.25, 0.5
    // and 0.5. At 1.5 there is no next sample to blend with, so the last one is held instead of
    // fading towards zero. Position 2 is the end, and the rest is silence.
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.5f, 0.0f, 0.0f};
    for (int j = 0; j < 6; ++j) {
        EXPECT_FLOAT_EQ(out[2 * j], expected[j]) << j;
        EXPECT_FLOAT_EQ(out[2 * j + 1], expected[j]) << j;
    }
    EXPECT_FALSE(mixer.IsPlaying(v));
    EXPECT_EQ(mixer.Position(v), 2u);
}

TEST(Mixer, HalfRateAdvancesOneSourceFrameEveryTwoOutputFrames) {
    Mixer mixer(44100);
    const auto bytes = Mono16(std::vector<std::int16_t>(22050, 100));
    const int v = mixer.AddVoice(bytes.data(), bytes.size(), 22050, 16, 1);
    mixer.Play(v);
    std::vector<float> out(1000 * 2);
    mixer.Render(out.data(), 1000);
    EXPECT_EQ(mixer.Position(v), 500u);
    // Brings the total to 44,000 output frames, which is source frame 22,000 of 22,050, so the
    // voice must still be playing.
    for (int i = 0; i < 43; ++i) {
        mixer.Render(out.data(), 1000);
    }
    EXPECT_TRUE(mixer.IsPlaying(v));
    mixer.Render(out.data(), 100); // 44100 output frames in all
    EXPECT_FALSE(mixer.IsPlaying(v));
    EXPECT_EQ(mixer.Position(v), 22050u);
}

TEST(Mixer, PartialLastFrameNeverPlays) {
    Mixer mixer(44100);
    // Seven bytes of 4-byte frames: one whole frame with 0x2000, or 0.25, on both sides, then
    // three bytes that do not fill a second.
    const std::vector<std::uint8_t> bytes = {0x00, 0x20, 0x00, 0x20, 0x00, 0x40, 0x00};
    const int v = mixer.AddVoice(bytes.data(), bytes.size(), 44100, 16, 2);
    EXPECT_EQ(mixer.FrameCount(v), 1u);
    mixer.Play(v);
    const auto out = Render(mixer, 3);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(mixer.Position(v), 1u);
}

TEST(Mixer, PositionsAtAndBeyondTheEnd) {
    Mixer mixer(44100);
    const auto bytes = Mono16(std::vector<std::int16_t>(10, 1000));
    const int v = mixer.AddVoice(bytes.data(), bytes.size(), 44100, 16, 1);
    // The position just past the last frame is valid, as it is where a finished voice stands. One
    // further is refused and leaves the position as it was.
    EXPECT_TRUE(mixer.SetPosition(v, 10));
    mixer.Play(v);
    EXPECT_FALSE(mixer.IsPlaying(v)); // a play from the end ends at once
    EXPECT_FALSE(mixer.SetPosition(v, 11));
    EXPECT_EQ(mixer.Position(v), 10u);
    EXPECT_TRUE(mixer.SetPosition(v, 4));
    mixer.Play(v);
    Render(mixer, 3);
    mixer.Stop(v);
    // Three frames on from 4. Stopping keeps the position instead of going back to the start.
    EXPECT_EQ(mixer.Position(v), 7u);
    const auto out = Render(mixer, 2);
    EXPECT_EQ(out[0], 0.0f); // stopped voices are silent
}

// The rows sit on both sides of each limit: rates from 100 to 200000, 8 or 16 bits, one or two
// channels.
TEST(Mixer, PlayableFormats) {
    struct Case {
        std::uint32_t rate, bits, channels;
        bool playable;
    } cases[] = {
        {44100, 16, 2, true}, {8000, 8, 1, true},     {100, 8, 1, true},     {200000, 16, 2, true},
        {99, 8, 1, false},    {200001, 16, 1, false}, {0, 16, 1, false},     {44100, 24, 2, false},
        {44100, 4, 1, false}, {44100, 16, 3, false},  {44100, 16, 0, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Mixer::IsPlayableFormat(c.rate, c.bits, c.channels), c.playable)
            << c.rate << "/" << c.bits << "/" << c.channels;
        Mixer mixer;
        // Eight bytes hold at least two frames of any playable format, whose largest frame is 4
        // bytes, so only the format can decide whether the voice is accepted.
        const std::uint8_t bytes[8] = {};
        EXPECT_EQ(mixer.AddVoice(bytes, 8, c.rate, c.bits, c.channels) >= 0, c.playable);
    }
}

TEST(Mixer, RemovedVoicesAreReusedAndSilent) {
    Mixer mixer;
    const auto bytes = Mono16(std::vector<std::int16_t>(16, 8192));
    const int a = mixer.AddVoice(bytes.data(), bytes.size(), 44100, 16, 1);
    const int b = mixer.AddVoice(bytes.data(), bytes.size(), 44100, 16, 1);
    mixer.Play(a);
    mixer.RemoveVoice(a);
    EXPECT_FALSE(mixer.IsPlaying(a));
    const auto out = Render(mixer, 2);
    EXPECT_EQ(out[0], 0.0f);
    // The freed id is given out again, so an id kept after its voice is removed may come to name
    // another voice.
    EXPECT_EQ(mixer.AddVoice(bytes.data(), bytes.size(), 44100, 16, 1), a);
    EXPECT_NE(a, b);
}
