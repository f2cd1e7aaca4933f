/*
 * Lets sound tests read back what the engine logged and drive its output by hand. A LogCapture
 * points the engine log at its own folder while it lives, and its queries reread the log file on
 * every call. A ManualDeviceSeam installs a factory that notes its newest output in a file-wide
 * pointer, so the seam must exist before the sound device asks for an output.
 */
#include "AudioTestSupport.h"

#include <atomic>
#include <fstream>

#include "foundation/Log.h"
#include "platform/audio/SoundDevice.h"

namespace audiotest {

namespace {

// Not an owner: the factory's caller gets the output, and this pointer is good only while that
// output lives. Atomic because tests read it from their pump threads.
std::atomic<qorv::platform::ManualOutput *> g_lastOutput{nullptr};

} // namespace

LogCapture::LogCapture() {
    qorv::Log::SetLevel(5);
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetDir(dir_.path());
    qorv::Log::Clear();
}

// The body runs before dir_ is destroyed, so the log has left the folder by then.
LogCapture::~LogCapture() {
    qorv::Log::SetLevel(0);
    qorv::Log::SetDir("");
}

std::vector<std::string> LogCapture::Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_.file("VynPlayer.log"));
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

int LogCapture::Count(const std::string &text) const {
    int n = 0;
    for (const std::string &line : Lines()) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

int LogCapture::CountAt(const std::string &level, const std::string &text) const {
    int n = 0;
    for (const std::string &line : Lines()) {
        n += (line.find("[" + level) != std::string::npos && line.find(text) != std::string::npos)
                 ? 1
                 : 0;
    }
    return n;
}

// A text not found leaves `from` where it was, so later texts are still searched: lines a, b, c
// with texts b, a, c give 1, -1, 2.
std::vector<int> LogCapture::InOrder(const std::vector<std::string> &texts) const {
    const std::vector<std::string> lines = Lines();
    std::vector<int> found;
    std::size_t from = 0;
    for (const std::string &text : texts) {
        int at = -1;
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) {
                at = static_cast<int>(i);
                from = i + 1;
                break;
            }
        }
        found.push_back(at);
    }
    return found;
}

ManualDeviceSeam::ManualDeviceSeam() {
    qorv::platform::SoundDevice::SetOutputFactoryForTesting([]() {
        auto output = std::make_unique<qorv::platform::ManualOutput>(44100);
        // Taken before the move below empties `output`.
        g_lastOutput = output.get();
        return std::unique_ptr<qorv::platform::AudioOutput>(std::move(output));
    });
}

ManualDeviceSeam::~ManualDeviceSeam() {
    qorv::platform::SoundDevice::SetOutputFactoryForTesting(nullptr);
    g_lastOutput = nullptr;
}

qorv::platform::ManualOutput *ManualDeviceSeam::Output() const {
    return g_lastOutput;
}

// The masks keep the low 16 bits, negatives in two's complement: -2 becomes FE FF.
std::vector<unsigned char> Pcm16(const std::vector<int> &samples) {
    std::vector<unsigned char> bytes;
    for (int s : samples) {
        bytes.push_back(static_cast<unsigned char>(s & 0xFF));
        bytes.push_back(static_cast<unsigned char>((s >> 8) & 0xFF));
    }
    return bytes;
}

} // namespace audiotest
