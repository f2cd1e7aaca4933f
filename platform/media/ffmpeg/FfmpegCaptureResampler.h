#pragma once
// CaptureResampler's implementation in the media module, through libswresample.
#include "platform/media/MediaModule.h"

struct SwrContext;

namespace qorv {
namespace platform {

class FfmpegCaptureResampler final : public CaptureResamplerImpl {
public:
    FfmpegCaptureResampler() = default;
    ~FfmpegCaptureResampler() override;
    FfmpegCaptureResampler(const FfmpegCaptureResampler &) = delete;
    FfmpegCaptureResampler &operator=(const FfmpegCaptureResampler &) = delete;

    //! Sets up the conversion from stereo float at `inputRate`; false with the library's text in
    //! `error` when it cannot be made.
    bool Open(unsigned inputRate, unsigned outputRate, unsigned channels, unsigned bits,
              std::string &error) override;
    //! Converts `frames` input frames and appends the PCM bytes to `out`.
    bool Convert(const float *frames, std::size_t count, std::vector<std::uint8_t> &out) override;
    //! Appends what the filter still holds.
    bool Flush(std::vector<std::uint8_t> &out) override;

private:
    bool Run(const std::uint8_t *const *input, int count, std::vector<std::uint8_t> &out);

    SwrContext *m_context = nullptr;
    unsigned m_inputRate = 0;
    unsigned m_outputRate = 0;
    unsigned m_blockAlign = 0;
};

} // namespace platform
} // namespace qorv
