/*
 * Forwards to a resampler made by the media module, which the constructor loads. Open is the call
 * that tells why the module is missing, so it has to come before Convert and Flush.
 */
#include "platform/media/CaptureResampler.h"

#include "platform/media/MediaModule.h"

namespace qorv {
namespace platform {

CaptureResampler::CaptureResampler() {
    if (const MediaModule *module = LoadMediaModule(m_loadError))
        m_impl.reset(module->newCaptureResampler());
}

CaptureResampler::~CaptureResampler() = default;

bool CaptureResampler::Open(unsigned inputRate, unsigned outputRate, unsigned channels,
                            unsigned bits, std::string &error) {
    if (!m_impl) {
        error = "media module: " + m_loadError;
        return false;
    }
    return m_impl->Open(inputRate, outputRate, channels, bits, error);
}

bool CaptureResampler::Convert(const float *frames, std::size_t count,
                               std::vector<std::uint8_t> &out) {
    // Without a module this is just false, with no reason given and `out` unchanged; Flush does
    // the same.
    return m_impl && m_impl->Convert(frames, count, out);
}

bool CaptureResampler::Flush(std::vector<std::uint8_t> &out) {
    return m_impl && m_impl->Flush(out);
}

} // namespace platform
} // namespace qorv
