/*
 * Turns interleaved stereo float into packed 8-bit or 16-bit PCM through one libswresample
 * context. Open must succeed first; Convert and Flush then both go through Run, which appends to
 * the caller's buffer. The context carries filter history between calls, so blocks must arrive in
 * stream order, with Flush after the last.
 */
#include "platform/media/ffmpeg/FfmpegCaptureResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace qorv {
namespace platform {

namespace {

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

FfmpegCaptureResampler::~FfmpegCaptureResampler() {
    swr_free(&m_context);
}

bool FfmpegCaptureResampler::Open(unsigned inputRate, unsigned outputRate, unsigned channels,
                                  unsigned bits, std::string &error) {
    // Drops the context of an earlier Open, so a refused format leaves none behind and Run returns
    // false.
    swr_free(&m_context);
    if (inputRate == 0 || outputRate == 0 || (channels != 1 && channels != 2) ||
        (bits != 8 && bits != 16)) {
        error = "unsupported capture format";
        return false;
    }
    AVChannelLayout in;
    AVChannelLayout out;
    av_channel_layout_default(&in, 2);
    av_channel_layout_default(&out, static_cast<int>(channels));
    const AVSampleFormat outFormat = bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    int result = swr_alloc_set_opts2(&m_context, &out, outFormat, static_cast<int>(outputRate), &in,
                                     AV_SAMPLE_FMT_FLT, static_cast<int>(inputRate), 0, nullptr);
    if (result >= 0) {
        result = swr_init(m_context);
    }
    // The context holds its own copies of the layouts, so both are released on success and failure
    // alike.
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (result < 0) {
        error = ErrorText(result);
        swr_free(&m_context);
        return false;
    }
    m_inputRate = inputRate;
    m_outputRate = outputRate;
    // Bytes per output frame: 2 channels of 16 bits give 2 * 16 / 8 = 4.
    m_blockAlign = channels * bits / 8;
    return true;
}

bool FfmpegCaptureResampler::Run(const std::uint8_t *const *input, int count,
                                 std::vector<std::uint8_t> &out) {
    if (m_context == nullptr) {
        return false;
    }
    // An upper bound that counts samples still buffered in the context, so the output fits in one
    // call.
    const int room = swr_get_out_samples(m_context, count);
    if (room < 0) {
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(room) * m_blockAlign);
    std::uint8_t *target = out.data() + start;
    const int made =
        swr_convert(m_context, &target, room, const_cast<const std::uint8_t **>(input), count);
    if (made < 0) {
        out.resize(start);
        return false;
    }
    // Trims the unused room: with 100 bytes already there, room 480 and 4-byte frames, the buffer
    // grows to 2020, then shrinks to 1980 if 470 were made.
    out.resize(start + static_cast<std::size_t>(made) * m_blockAlign);
    return true;
}

bool FfmpegCaptureResampler::Convert(const float *frames, std::size_t count,
                                     std::vector<std::uint8_t> &out) {
    // Packed samples need just one plane pointer; `count` is in stereo frames, so `frames` holds
    // twice as many floats.
    const std::uint8_t *planes[1] = {reinterpret_cast<const std::uint8_t *>(frames)};
    return Run(planes, static_cast<int>(count), out);
}

bool FfmpegCaptureResampler::Flush(std::vector<std::uint8_t> &out) {
    // Null input with a zero count tells swr_convert to drain its delayed samples.
    return Run(nullptr, 0, out);
}

} // namespace platform
} // namespace qorv
