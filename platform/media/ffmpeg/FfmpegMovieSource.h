#pragma once
// MovieSource's implementation in the media module: the only includer of the libav* headers
// for playback.
#include "platform/media/MediaModule.h"
#include "platform/ReadOpen.h"

#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOInterruptCB;
struct AVPacket;
struct SwsContext;

namespace qorv {
namespace platform {

struct MovieInput;

class FfmpegMovieSource final : public MovieSourceImpl {
public:
    using StepObserver = MovieSource::StepObserver;

    FfmpegMovieSource();
    ~FfmpegMovieSource() override;
    FfmpegMovieSource(const FfmpegMovieSource &) = delete;
    FfmpegMovieSource &operator=(const FfmpegMovieSource &) = delete;

    void SetStepObserver(StepObserver observer) override { m_observer = std::move(observer); }
    void SetCancelFlag(const std::atomic<bool> *cancelled) override { m_cancelled = cancelled; }

    bool Open(const std::string &path, std::string &error) override;
    void Close() override;
    bool IsOpen() const override { return m_format != nullptr; }

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    std::int64_t TimePerFrame() const override { return m_timePerFrame; }
    std::int64_t Duration() const override { return m_duration; }
    int FrameRate() const override;
    int LastResult() const override { return m_lastResult; }
    std::uint64_t SeekCount() const override { return m_seekCount; }
    std::int64_t FrameTime() const override { return m_currentTime; }

    MovieFrame DecodeAt(std::int64_t t) override;
    bool CopyFrame(std::uint8_t *dst, std::size_t pitch, int maxWidth, int maxHeight) override;
    MovieFrame FrameAt(std::int64_t t, std::uint8_t *dst, std::size_t pitch) override;

    bool DecodeAudio(MovieAudio &audio, std::string &error, int rate) override;

    static MovieResult Classify(int result);

    static void SetDecoderThreads(int threads);
    static void SetReadAhead(std::int64_t units);

private:
    int Step(const char *step, int result);
    //! The next decoded frame into `frame`: 0, AVERROR_EOF when drained, or an error.
    int ReceiveNext(AVFrame *frame, std::int64_t &time);
    bool Seek(std::int64_t t);
    //! The movie opened once; FFmpeg reads it through m_input, the sound track through an
    //! input of its own over the same descriptor.
    ReadDescriptor m_file;
    std::unique_ptr<MovieInput> m_input;
    StepObserver m_observer;
    //! Whether the flag given (SetCancelFlag) is set.
    bool Cancelled() const;
    //! What every file this source opens asks between its reads.
    AVIOInterruptCB Interrupt();
    static int Interrupted(void *source);
    std::atomic<const std::atomic<bool> *> m_cancelled{nullptr};
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_current = nullptr;
    AVFrame *m_next = nullptr;
    SwsContext *m_scaler = nullptr;
    std::vector<std::uint8_t> m_clipBuffer;
    int m_stream = -1;
    int m_width = 0;
    int m_height = 0;
    std::int64_t m_timePerFrame = 0;
    std::int64_t m_duration = 0;
    std::int64_t m_startPts = 0; //!< of the video stream, in its time base
    double m_frameRate = 0.0;
    int m_lastResult = 0;
    std::uint64_t m_seekCount = 0;
    bool m_hasCurrent = false;
    bool m_hasNext = false;
    bool m_drained = false;  //!< the decoder gave its last frame
    bool m_demuxEnd = false; //!< the null packet was sent
    bool m_atFirst = false;  //!< the held frame is the first of the file
    std::int64_t m_currentTime = 0;
    std::int64_t m_nextTime = 0;
    std::int64_t m_lastTime = 0; //!< of the frame read last, for frames without a time
};

} // namespace platform
} // namespace qorv
