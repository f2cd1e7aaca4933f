#pragma once
// Log capture and a pumped sound device for the sound tests.
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/audio/ManualOutput.h"

namespace audiotest {

//! Sends the engine log (every level, English) to a fresh folder for one test.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<std::string> Lines() const;
    //! Lines that contain `text`.
    int Count(const std::string &text) const;
    //! Lines that contain `text` written at `level` ("ERROR", "WARNING", "INFO").
    int CountAt(const std::string &level, const std::string &text) const;
    //! Positions of the first line containing each text, each after the one before; -1 when a
    //! text is not found in order.
    std::vector<int> InOrder(const std::vector<std::string> &texts) const;

private:
    qorvtest::TempDir dir_;
};

//! Makes the sound device's outputs pumped ones for one test; the last one made is `Output()`.
class ManualDeviceSeam {
public:
    ManualDeviceSeam();
    ~ManualDeviceSeam();
    ManualDeviceSeam(const ManualDeviceSeam &) = delete;
    ManualDeviceSeam &operator=(const ManualDeviceSeam &) = delete;

    qorv::platform::ManualOutput *Output() const;
};

//! 16-bit little-endian bytes of the samples.
std::vector<unsigned char> Pcm16(const std::vector<int> &samples);

} // namespace audiotest
