/*
 * Runs the espeak-ng command to speak into a temporary WAV file, has a short Python script copy
 * the bare frames to a raw file and print the sample rate, then loads those frames as 16-bit
 * samples. If either process fails, the test is marked failed and an empty vector is returned.
 */
#include "EspeakReference.h"

#include <gtest/gtest.h>

#include <cstring>

#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"

namespace qorvtest {

std::vector<std::int16_t> EspeakCommandSamples(const std::string &voice, int rate, int pitch,
                                               const std::string &text, unsigned *sampleRate) {
    TempDir dir;
    const std::string wav = dir.file("ref.wav");
    const std::string raw = dir.file("ref.raw");
    const ProcessResult spoken = RunProcess(
        "espeak-ng",
        {"-v", voice, "-s", std::to_string(rate), "-p", std::to_string(pitch), "-w", wav, text});
    EXPECT_EQ(spoken.exitCode, 0) << spoken.err;
    if (spoken.exitCode != 0) {
        return {};
    }
    const char *script = "import sys, wave\n"
                         "w = wave.open(sys.argv[1], 'rb')\n"
                         "assert w.getsampwidth() == 2 and w.getnchannels() == 1\n"
                         "open(sys.argv[2], 'wb').write(w.readframes(w.getnframes()))\n"
                         "print(w.getframerate())\n";
    const ProcessResult read = RunProcess(qorvtest::Python(), {"-c", script, wav, raw});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    if (read.exitCode != 0) {
        return {};
    }
    if (sampleRate != nullptr) {
        *sampleRate = static_cast<unsigned>(std::stoul(read.out));
    }
    const std::string bytes = TempDir::read(raw);
    // A sample is two bytes, so 2000 bytes give 1000 samples. Copying with memcpy avoids reading
    // the char buffer through a pointer of another type.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

} // namespace qorvtest
