#pragma once
// The espeak-ng command as the reference of the speech tests: the samples it writes for a text.
#include <cstdint>
#include <string>
#include <vector>

namespace qorvtest {

//! The samples of `espeak-ng -v VOICE -s RATE -p PITCH -w FILE TEXT`, read back with python3's
//! wave module (16-bit mono); `rate` receives the file's sample rate. Fails the test (and
//! gives nothing) when the command or the reading fails.
std::vector<std::int16_t> EspeakCommandSamples(const std::string &voice, int rate, int pitch,
                                               const std::string &text,
                                               unsigned *sampleRate = nullptr);

} // namespace qorvtest
