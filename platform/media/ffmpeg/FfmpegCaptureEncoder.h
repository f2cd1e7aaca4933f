#pragma once
// CaptureEncoder's implementation in the media module: the only includer of the libav* headers
// for capture files.
#include <vector>

#include "platform/media/MediaModule.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;
struct SwsContext;

namespace qorv {
namespace platform {

class FfmpegCaptureEncoder final : public CaptureEncoderImpl {
public:
    FfmpegCaptureEncoder() = default;
    ~FfmpegCaptureEncoder() override;
    FfmpegCaptureEncoder(const FfmpegCaptureEncoder &) = delete;
    FfmpegCaptureEncoder &operator=(const FfmpegCaptureEncoder &) = delete;

    bool Open(const CaptureEncoderSettings &settings, std::string &error) override;
    bool WriteAudio(const std::uint8_t *pcm, std::size_t bytes, std::int64_t time100ns,
                    std::string &error) override;
    bool WriteVideoJpeg(const std::string &jpegPath, std::int64_t time100ns, bool &skipped,
                        std::string &error) override;
    bool Finish(std::string &error) override;
    void Abort() override;

    static void SetVideoEncoderForTesting(const std::string &name);

private:
    bool OpenVideo(std::string &error);
    bool OpenAudio(std::string &error);
    bool EncodeAudioFrame(AVFrame *frame, std::string &error);
    bool Drain(AVCodecContext *codec, AVStream *stream, AVFrame *frame, std::string &error);
    bool Flush(std::string &error);
    //! Writes the file through the descriptor OpenOwnFile gave: the one open of the output.
    bool OpenOutput(std::string &error);
    //! Flushes and frees the output's context and closes its descriptor; the output's error
    //! (0 when none).
    int CloseOutput();

    CaptureEncoderSettings m_settings;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_video = nullptr;
    AVCodecContext *m_audio = nullptr;
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    AVFrame *m_videoFrame = nullptr;
    AVFrame *m_audioFrame = nullptr;
    AVPacket *m_packet = nullptr;
    SwrContext *m_resampler = nullptr;
    SwsContext *m_scaler = nullptr;
    std::vector<float> m_pending[2]; //!< planar samples waiting for a whole encoder frame
    std::int64_t m_nextAudioPts = -1;
    std::int64_t m_lastVideoPts = -1;
    bool m_headerWritten = false;
    bool m_open = false;
    int m_fd = -1; //!< the output file
};

} // namespace platform
} // namespace qorv
