#pragma once
// A local movie file read through FFmpeg: its first video stream decoded forward into BGRA
// frames on request, and its best audio track decoded whole into 16-bit PCM. Times are in
// 100 ns units from the video stream's start. The decoding lives in the media module, loaded
// when the first MovieSource is made; without it Open fails with the reason.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace qorv {
namespace platform {

class MovieSourceImpl;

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
    PcmBytes pcm; //!< as a sound buffer keeps it: handed on without a copy
    int rate = 0;
    int channels = 0; //!< 1 or 2
};

class MovieSource {
public:
    //! Each library step's name and result (0 or an AVERROR code), for the caller's log.
    using StepObserver = std::function<void(const char *step, int result)>;

    MovieSource();
    //! For a reader that may be let go: the media module's first load is waited for only until
    //! `cancelled` is set (LoadMediaModule); a source made without the module opens nothing,
    //! and its Open says why.
    explicit MovieSource(const std::atomic<bool> &cancelled);
    ~MovieSource();
    MovieSource(const MovieSource &) = delete;
    MovieSource &operator=(const MovieSource &) = delete;

    void SetStepObserver(StepObserver observer);
    //! A flag (null: none) that, once set, interrupts the file's reads: an Open or DecodeAudio
    //! under way fails soon, as with a read error. For a reader that may be let go; the flag
    //! must outlive the source or be taken back first.
    void SetCancelFlag(const std::atomic<bool> *cancelled);

    //! Opens a local file (UTF-8 path) through the one open and reads that descriptor only: no
    //! protocol, no other file is reached, and a file that is not a movie container (a
    //! playlist, a manifest, a concat list, a picture) is refused as "not a movie the player
    //! plays (kind)". Then finds its video stream and decodes its first frame. False with the failed step and the library's text in
    //! `error`; the result code of that step is LastResult().
    bool Open(const std::string &path, std::string &error);
    void Close();
    bool IsOpen() const;

    int Width() const;
    int Height() const;
    //! trunc(10^7 / frame rate).
    std::int64_t TimePerFrame() const;
    std::int64_t Duration() const;
    //! The frame rate, rounded.
    int FrameRate() const;
    //! The last failing step's AVERROR code (0 when none failed).
    int LastResult() const;
    //! Seeks made since Open (jumps only; reading forward makes none).
    std::uint64_t SeekCount() const;
    //! The time of the frame held (valid after a Frame answer).
    std::int64_t FrameTime() const;

    //! Holds the last frame whose time is not after t: reads forward for up to a second ahead,
    //! seeks for a jump back or further; the same t twice reads nothing.
    MovieFrame DecodeAt(std::int64_t t);
    //! The held frame as BGRA (alpha 255) into dst, at most `maxWidth` × `maxHeight` pixels
    //! with `pitch` bytes a row; false without a frame.
    bool CopyFrame(std::uint8_t *dst, std::size_t pitch, int maxWidth, int maxHeight);
    //! DecodeAt, then CopyFrame of the whole frame when dst is given.
    MovieFrame FrameAt(std::int64_t t, std::uint8_t *dst, std::size_t pitch);

    //! The reason DecodeAudio gives for a file without an audio track (a silent film).
    static constexpr const char *kNoAudioTrack = "the file has no audio track";

    //! Decodes the best audio track of the open file whole, converted to 16-bit at its own
    //! rate (or `rate` when above 0; kFallbackRate for a rate the mixer does not play), mono or
    //! stereo (more channels mixed down), starting at the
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
    std::unique_ptr<MovieSourceImpl> m_impl; //!< null when the media module is missing
    std::string m_loadError;
};

} // namespace platform
} // namespace qorv
