#pragma once
// Turns the mix's interleaved stereo float frames into the capture's PCM format (8000, 22050 or
// 44100 Hz; 1 or 2 channels; 8-bit unsigned or 16-bit signed), in the media module.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace platform {

class CaptureResamplerImpl;

class CaptureResampler {
public:
    CaptureResampler();
    ~CaptureResampler();
    CaptureResampler(const CaptureResampler &) = delete;
    CaptureResampler &operator=(const CaptureResampler &) = delete;

    //! Sets up the conversion from stereo float at `inputRate`; false with the library's text in
    //! `error` when it cannot be made.
    bool Open(unsigned inputRate, unsigned outputRate, unsigned channels, unsigned bits,
              std::string &error);
    //! Converts `frames` input frames and appends the PCM bytes to `out`.
    bool Convert(const float *frames, std::size_t count, std::vector<std::uint8_t> &out);
    //! Appends what the filter still holds.
    bool Flush(std::vector<std::uint8_t> &out);

private:
    std::unique_ptr<CaptureResamplerImpl> m_impl; //!< null when the media module is missing
    std::string m_loadError;
};

} // namespace platform
} // namespace qorv
