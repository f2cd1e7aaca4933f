#pragma once
// A local movie file read through FFmpeg: its first video stream decoded forward into BGRA
// frames on request, and its best audio track decoded whole into 16-bit PCM. Times are in
// 100 ns units from the video stream's start. The only includer of the libav* headers for
// playback.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace qorv {
namespace platform {

//! What FrameAt and DecodeAt found.
enum class MovieFrame {
    Frame,       //!< a frame is held for the time
    EndOfStream, //!< the time lies past the last decodable frame
    Failure,     //!< nothing open, or the decoder failed before any frame
};

//! The kinds of result a library step gives.
enum class MovieResult { Ok, EndOfFile, OutOfMemory, InvalidArgument, Failure };

//! A movie's audio track as interleaved signed 16-bit PCM starting at the video's time 0.
struct MovieAudio {
    std::vector<std::uint8_t> pcm;
    int rate = 0;
    int channels = 0; //!< 1 or 2
};

class MovieSource {
public:
    //! Each library step's name and result (0 or an AVERROR code), for the caller's log.
    using StepObserver = std::function<void(const char *step, int result)>;

    MovieSource();
    ~MovieSource();
    MovieSource(const MovieSource &) = delete;
    MovieSource &operator=(const MovieSource &) = delete;

    void SetStepObserver(StepObserver observer) { m_observer = std::move(observer); }

    //! Opens a local file (UTF-8 path; no other protocol is reached), finds its video stream
    //! and decodes its first frame. False with the failed step and the library's text in
    //! `error`; the result code of that step is LastResult().
    bool Open(const std::string &path, std::string &error);
    void Close();
    bool IsOpen() const { return m_format != nullptr; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    //! trunc(10^7 / frame rate).
    std::int64_t TimePerFrame() const { return m_timePerFrame; }
    std::int64_t Duration() const { return m_duration; }
    //! The frame rate, rounded.
    int FrameRate() const;
    //! The last failing step's AVERROR code (0 when none failed).
    int LastResult() const { return m_lastResult; }
    //! Seeks made since Open (jumps only; reading forward makes none).
    std::uint64_t SeekCount() const { return m_seekCount; }
    //! The time of the frame held (valid after a Frame answer).
    std::int64_t FrameTime() const { return m_currentTime; }

    //! Holds the last frame whose time is not after t: reads forward for up to a second ahead,
    //! seeks for a jump back or further; the same t twice reads nothing.
    MovieFrame DecodeAt(std::int64_t t);
    //! The held frame as BGRA (alpha 255) into dst, at most `maxWidth` × `maxHeight` pixels
    //! with `pitch` bytes a row; false without a frame.
    bool CopyFrame(std::uint8_t *dst, std::size_t pitch, int maxWidth, int maxHeight);
    //! DecodeAt, then CopyFrame of the whole frame when dst is given.
    MovieFrame FrameAt(std::int64_t t, std::uint8_t *dst, std::size_t pitch);

    //! Decodes the best audio track of the open file whole, converted to 16-bit at its own
    //! rate (or `rate` when above 0), mono or stereo (more channels mixed down), starting at the
    //! video's time 0. False with the reason in `error` when there is none or it fails.
    bool DecodeAudio(MovieAudio &audio, std::string &error, int rate = 0);

    //! The kind of a step's result code.
    static MovieResult Classify(int result);

    //! Decoder threads for movies opened later (0: the library's choice); for benchmarks.
    static void SetDecoderThreads(int threads);
    //! How far ahead (100 ns) a time is read forward rather than sought (10^7 by default; -1
    //! seeks for every time); for benchmarks.
    static void SetReadAhead(std::int64_t units);

private:
    int Step(const char *step, int result);
    //! The next decoded frame into `frame`: 0, AVERROR_EOF when drained, or an error.
    int ReceiveNext(AVFrame *frame, std::int64_t &time);
    bool Seek(std::int64_t t);
    std::string m_path;
    StepObserver m_observer;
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
