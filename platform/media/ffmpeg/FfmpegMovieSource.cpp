#include "platform/media/ffmpeg/FfmpegMovieSource.h"

#include "platform/ReadOpen.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qorv {
namespace platform {

// The movie's descriptor as FFmpeg reads it: our own reads, no protocol.
struct MovieInput {
    int fd = -1;
    std::int64_t position = 0;
    // Asked before every read: FFmpeg asks it only of the files it opens itself, never of a
    // reader it is given, so a stop would otherwise wait for the whole file to be read.
    AVIOInterruptCB interrupt{};
    AVIOContext *context = nullptr;
    ~MovieInput() {
        if (context != nullptr) {
            av_freep(&context->buffer);
            avio_context_free(&context);
        }
    }
};

namespace {

constexpr std::int64_t kUnitsPerSecond = 10000000;
const AVRational kUnits = {1, static_cast<int>(kUnitsPerSecond)};
// Reading forward is cheaper than a seek for jumps up to this far ahead.
std::atomic<std::int64_t> g_readAhead{kUnitsPerSecond};
// Damaged frames in a row after which a read gives up for this call.
constexpr int kErrorsInARow = 64;
// The audio block's limit: a sound takes a 32-bit size.
constexpr std::size_t kMaxAudioBytes = std::size_t{1} << 30;

std::atomic<int> g_decoderThreads{0};

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The containers a movie file can be. Anything else FFmpeg recognises (a playlist, a manifest,
// a concat list, a picture or a numbered sequence of them, a network stream) names or is made of
// other files, or is no movie: it is refused before its reader starts.
constexpr const char *kMovieContainers =
    "avi,asf,mov,mp4,matroska,webm,mpeg,mpegts,mpegvideo,flv,ogg,dv";

// FFmpeg's answer when the file is not one of those containers.
constexpr int kNotAMovie = FFERRTAG('Q', 'N', 'M', 'V');

// Every file a reader inside FFmpeg would open by a name it found in the movie (a segment, a
// reference, an included list): none is. The movie is read as itself and nothing beside it.
int RefuseOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) {
    return AVERROR(EPERM);
}

// Reads of the movie's own descriptor at a position of this input's own (pread), so that the
// picture's reads and the sound track's do not move each other.
int ReadInput(void *opaque, std::uint8_t *buffer, int size) {
    MovieInput &input = *static_cast<MovieInput *>(opaque);
    for (;;) {
        if (input.interrupt.callback != nullptr &&
            input.interrupt.callback(input.interrupt.opaque) != 0) {
            return AVERROR_EXIT;
        }
        const ssize_t got = pread(input.fd, buffer, static_cast<std::size_t>(size), input.position);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return AVERROR(errno);
        }
        if (got == 0) {
            return AVERROR_EOF;
        }
        input.position += got;
        return static_cast<int>(got);
    }
}

std::int64_t SeekInput(void *opaque, std::int64_t offset, int whence) {
    MovieInput &input = *static_cast<MovieInput *>(opaque);
    struct stat info {};
    const std::int64_t size = fstat(input.fd, &info) == 0 ? info.st_size : -1;
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        return size >= 0 ? size : AVERROR(EIO);
    }
    const std::int64_t from = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? input.position
                              : whence == SEEK_END ? size
                                                   : -1;
    if (from < 0 || offset < -from || offset > INT64_MAX - from) {
        return AVERROR(EINVAL);
    }
    input.position = from + offset;
    return input.position;
}

// Opens the movie already open as `fd` (the engine's one checked open) in FFmpeg: it reads
// through `input`, which this makes, and opens nothing by any name; a file that is not one of
// kMovieContainers gives kNotAMovie and its kind in `kind`. Every read asks `interrupt` whether
// to go on.
int OpenLocal(AVFormatContext **format, int fd, const AVIOInterruptCB &interrupt,
              std::unique_ptr<MovieInput> &input, std::string &kind) {
    constexpr int kBufferBytes = 64 * 1024;
    input = std::make_unique<MovieInput>();
    input->fd = fd;
    input->interrupt = interrupt;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferBytes));
    if (buffer == nullptr) {
        return AVERROR(ENOMEM);
    }
    input->context =
        avio_alloc_context(buffer, kBufferBytes, 0, input.get(), &ReadInput, nullptr, &SeekInput);
    if (input->context == nullptr) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    // The context is the caller's until opened; a failed open frees it.
    *format = avformat_alloc_context();
    if (*format == nullptr) {
        return AVERROR(ENOMEM);
    }
    (*format)->interrupt_callback = interrupt;
    (*format)->pb = input->context;
    (*format)->flags |= AVFMT_FLAG_CUSTOM_IO;
    (*format)->io_open = &RefuseOpen;
    const AVInputFormat *found = nullptr;
    int result = av_probe_input_buffer2(input->context, &found, "", *format, 0, 0);
    if (result >= 0 && found != nullptr && av_match_list(found->name, kMovieContainers, ',') <= 0) {
        kind = found->name;
        result = kNotAMovie;
    }
    if (result < 0) {
        avformat_free_context(*format);
        *format = nullptr;
        return result;
    }
    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", kMovieContainers, 0);
    // No protocol at all: what is not read through our input is not read.
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    result = avformat_open_input(format, "", found, &options);
    av_dict_free(&options);
    return result;
}

// The step's text for a failed open.
std::string OpenFailure(int result, const std::string &kind) {
    return result == kNotAMovie ? "not a movie the player plays (" + kind + ")"
                                : ErrorText(result);
}

// The result code the engine's one open gives for a refused file.
int RefusalResult(const ReadDescriptor &file) {
    return file.Refusal() == ReadRefusal::Folder       ? AVERROR(EISDIR)
           : file.Refusal() == ReadRefusal::NotAFile   ? AVERROR(ENXIO)
           : file.Refusal() == ReadRefusal::Unreadable ? AVERROR(EACCES)
                                                       : AVERROR(ENOENT);
}

bool IsPicture(const AVStream *stream) {
    return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

// 10^7 · den / num, truncated; 0 for a rate that is not a positive fraction.
std::int64_t TimeOfOneFrame(AVRational rate) {
    if (rate.num <= 0 || rate.den <= 0) {
        return 0;
    }
    return kUnitsPerSecond * rate.den / rate.num;
}

// Opens the decoder of a stream; the result of the failing call, else 0.
int OpenDecoder(const AVStream *stream, int threads, AVCodecContext **context,
                const char **failedStep) {
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) {
        *failedStep = "avcodec_find_decoder";
        return AVERROR_DECODER_NOT_FOUND;
    }
    *context = avcodec_alloc_context3(decoder);
    if (*context == nullptr) {
        *failedStep = "avcodec_alloc_context3";
        return AVERROR(ENOMEM);
    }
    int result = avcodec_parameters_to_context(*context, stream->codecpar);
    if (result < 0) {
        *failedStep = "avcodec_parameters_to_context";
        return result;
    }
    (*context)->pkt_timebase = stream->time_base;
    (*context)->thread_count = threads;
    result = avcodec_open2(*context, decoder, nullptr);
    if (result < 0) {
        *failedStep = "avcodec_open2";
    }
    return result;
}

} // namespace

FfmpegMovieSource::FfmpegMovieSource() = default;

FfmpegMovieSource::~FfmpegMovieSource() {
    Close();
}

MovieResult FfmpegMovieSource::Classify(int result) {
    if (result >= 0) {
        return MovieResult::Ok;
    }
    if (result == AVERROR_EOF) {
        return MovieResult::EndOfFile;
    }
    if (result == AVERROR(ENOMEM)) {
        return MovieResult::OutOfMemory;
    }
    if (result == AVERROR(EINVAL)) {
        return MovieResult::InvalidArgument;
    }
    return MovieResult::Failure;
}

void FfmpegMovieSource::SetReadAhead(std::int64_t units) {
    g_readAhead = units;
}

void FfmpegMovieSource::SetDecoderThreads(int threads) {
    g_decoderThreads = std::max(threads, 0);
}

int FfmpegMovieSource::Step(const char *step, int result) {
    if (result < 0) {
        m_lastResult = result;
    }
    if (m_observer) {
        m_observer(step, result);
    }
    return result;
}

void FfmpegMovieSource::Close() {
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    av_frame_free(&m_current);
    av_frame_free(&m_next);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
    m_input.reset();
    m_file = ReadDescriptor();
    m_clipBuffer.clear();
    m_clipBuffer.shrink_to_fit();
    m_stream = -1;
    m_width = 0;
    m_height = 0;
    m_timePerFrame = 0;
    m_duration = 0;
    m_startPts = 0;
    m_frameRate = 0.0;
    m_seekCount = 0;
    m_hasCurrent = false;
    m_hasNext = false;
    m_drained = false;
    m_demuxEnd = false;
    m_atFirst = false;
    m_currentTime = 0;
    m_nextTime = 0;
    m_lastTime = 0;
}

int FfmpegMovieSource::FrameRate() const {
    return m_timePerFrame > 0
               ? static_cast<int>(static_cast<double>(kUnitsPerSecond) / m_timePerFrame + 0.5)
               : 0;
}

bool FfmpegMovieSource::Cancelled() const {
    const std::atomic<bool> *flag = m_cancelled.load();
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

int FfmpegMovieSource::Interrupted(void *source) {
    return static_cast<const FfmpegMovieSource *>(source)->Cancelled() ? 1 : 0;
}

AVIOInterruptCB FfmpegMovieSource::Interrupt() {
    // The library keeps a copy in each file it opens: it asks this source, which may be told
    // another flag or none later.
    AVIOInterruptCB interrupt;
    interrupt.callback = &FfmpegMovieSource::Interrupted;
    interrupt.opaque = this;
    return interrupt;
}

bool FfmpegMovieSource::Open(const std::string &path, std::string &error) {
    Close();
    m_lastResult = 0;
    m_file = ReadDescriptor(path);
    auto fail = [&](const char *step, int result, const std::string &what) {
        m_lastResult = result;
        error = std::string(step) + ": " + (what.empty() ? ErrorText(result) : what);
        Close();
        return false;
    };

    // The name is looked up once, without waiting (a FIFO or a folder put there is refused);
    // FFmpeg reads that descriptor and nothing else.
    std::string kind;
    int result = Step("avformat_open_input",
                      m_file.IsOpen() ? OpenLocal(&m_format, m_file.Fd(), Interrupt(), m_input, kind)
                                      : RefusalResult(m_file));
    if (result < 0) {
        m_format = nullptr;
        return fail("avformat_open_input", result, OpenFailure(result, kind));
    }
    result = Step("avformat_find_stream_info", avformat_find_stream_info(m_format, nullptr));
    if (result < 0) {
        return fail("avformat_find_stream_info", result, "");
    }
    result = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (result >= 0 && IsPicture(m_format->streams[result])) {
        result = AVERROR_STREAM_NOT_FOUND;
    }
    Step("av_find_best_stream", result);
    if (result < 0) {
        return fail("av_find_best_stream", result, "the file has no video stream");
    }
    m_stream = result;
    AVStream *stream = m_format->streams[m_stream];

    m_width = stream->codecpar->width;
    m_height = stream->codecpar->height;
    if (m_width <= 0 || m_height <= 0 ||
        av_image_check_size(static_cast<unsigned>(m_width), static_cast<unsigned>(m_height), 0,
                            nullptr) < 0) {
        return fail("av_image_check_size", AVERROR(EINVAL),
                    "the frame size " + std::to_string(m_width) + "x" + std::to_string(m_height) +
                        " is not usable");
    }
    m_timePerFrame = TimeOfOneFrame(stream->avg_frame_rate);
    if (m_timePerFrame <= 0) {
        m_timePerFrame = TimeOfOneFrame(stream->r_frame_rate);
    }
    if (m_timePerFrame <= 0) {
        return fail("avg_frame_rate", AVERROR(EINVAL), "the video stream has no frame rate");
    }

    const char *failedStep = nullptr;
    result = OpenDecoder(stream, g_decoderThreads, &m_codec, &failedStep);
    if (failedStep != nullptr) {
        Step(failedStep, result);
        return fail(failedStep, result, "");
    }
    Step("avcodec_open2", result);
    m_packet = av_packet_alloc();
    m_current = av_frame_alloc();
    m_next = av_frame_alloc();
    if (m_packet == nullptr || m_current == nullptr || m_next == nullptr) {
        return fail("av_frame_alloc", AVERROR(ENOMEM), "");
    }

    // Time 0 is the stream's start, else its first frame's time.
    const bool startKnown = stream->start_time != AV_NOPTS_VALUE;
    m_startPts = startKnown ? stream->start_time : 0;
    m_lastTime = -m_timePerFrame;
    std::int64_t first = 0;
    result = ReceiveNext(m_current, first);
    if (result < 0) {
        return fail("avcodec_receive_frame", result == AVERROR_EOF ? AVERROR_INVALIDDATA : result,
                    result == AVERROR_EOF ? "no frame decodes" : "");
    }
    if (!startKnown) {
        if (m_current->best_effort_timestamp != AV_NOPTS_VALUE) {
            m_startPts = m_current->best_effort_timestamp;
        }
        first = 0;
        m_lastTime = 0;
    }
    m_hasCurrent = true;
    m_currentTime = first;
    m_atFirst = true;

    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        m_duration = av_rescale_q(stream->duration, stream->time_base, kUnits);
    } else if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0) {
        const std::int64_t container =
            av_rescale_q(m_format->duration, AVRational{1, AV_TIME_BASE}, kUnits);
        const std::int64_t containerStart =
            m_format->start_time != AV_NOPTS_VALUE
                ? av_rescale_q(m_format->start_time, AVRational{1, AV_TIME_BASE}, kUnits)
                : 0;
        const std::int64_t videoStart = av_rescale_q(m_startPts, stream->time_base, kUnits);
        m_duration = container - std::max<std::int64_t>(videoStart - containerStart, 0);
    }
    if (m_duration <= 0) {
        return fail("duration", AVERROR(EINVAL), "the video stream's length is unknown");
    }
    return true;
}

int FfmpegMovieSource::ReceiveNext(AVFrame *frame, std::int64_t &time) {
    int errors = 0;
    for (;;) {
        int result = avcodec_receive_frame(m_codec, frame);
        if (result == 0) {
            const std::int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) {
                time = m_lastTime + m_timePerFrame;
            } else {
                time =
                    av_rescale_q(pts - m_startPts, m_format->streams[m_stream]->time_base, kUnits);
            }
            m_lastTime = time;
            return 0;
        }
        if (result == AVERROR_EOF) {
            return result;
        }
        if (result != AVERROR(EAGAIN)) {
            Step("avcodec_receive_frame", result);
            if (++errors >= kErrorsInARow) {
                return result;
            }
            continue;
        }
        if (m_demuxEnd) {
            return AVERROR_EOF;
        }
        result = av_read_frame(m_format, m_packet);
        if (result < 0) {
            // The end of the file, or of what of it can be read: drain the decoder.
            if (result != AVERROR_EOF) {
                Step("av_read_frame", result);
            }
            m_demuxEnd = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            result = avcodec_send_packet(m_codec, m_packet);
            if (result < 0) {
                Step("avcodec_send_packet", result);
                if (++errors >= kErrorsInARow) {
                    av_packet_unref(m_packet);
                    return result;
                }
            }
        }
        av_packet_unref(m_packet);
    }
}

bool FfmpegMovieSource::Seek(std::int64_t t) {
    const AVStream *stream = m_format->streams[m_stream];
    const std::int64_t target = m_startPts + av_rescale_q(t, kUnits, stream->time_base);
    ++m_seekCount;
    const int result =
        Step("av_seek_frame", av_seek_frame(m_format, m_stream, target, AVSEEK_FLAG_BACKWARD));
    if (result < 0) {
        return false;
    }
    avcodec_flush_buffers(m_codec);
    m_hasCurrent = false;
    m_hasNext = false;
    m_drained = false;
    m_demuxEnd = false;
    m_lastTime = t - m_timePerFrame;
    return true;
}

MovieFrame FfmpegMovieSource::DecodeAt(std::int64_t t) {
    if (m_codec == nullptr) {
        return MovieFrame::Failure;
    }
    t = std::max<std::int64_t>(t, 0);
    if (m_hasCurrent) {
        const bool back = t < m_currentTime && !m_atFirst;
        const bool far = t > m_currentTime + g_readAhead.load();
        if (back || far) {
            Seek(t); // a failed seek reads on from where it stands
        }
    }
    while (true) {
        if (!m_hasNext && !m_drained) {
            const int result = ReceiveNext(m_next, m_nextTime);
            if (result == AVERROR_EOF) {
                m_drained = true;
            } else if (result < 0) {
                break;
            } else {
                m_hasNext = true;
            }
        }
        if (!m_hasNext) {
            break;
        }
        if (!m_hasCurrent || m_nextTime <= t) {
            // The first frame after a seek is taken even when it lies after t: no earlier one
            // can be had.
            m_atFirst = !m_hasCurrent && m_nextTime > t;
            std::swap(m_current, m_next);
            m_currentTime = m_nextTime;
            m_hasCurrent = true;
            m_hasNext = false;
            continue;
        }
        break;
    }
    if (!m_hasCurrent) {
        return m_drained ? MovieFrame::EndOfStream : MovieFrame::Failure;
    }
    if (m_drained && !m_hasNext && t >= m_currentTime + m_timePerFrame) {
        return MovieFrame::EndOfStream;
    }
    return MovieFrame::Frame;
}

bool FfmpegMovieSource::CopyFrame(std::uint8_t *dst, std::size_t pitch, int maxWidth,
                                  int maxHeight) {
    if (!m_hasCurrent || dst == nullptr || maxWidth <= 0 || maxHeight <= 0) {
        return false;
    }
    const int width = m_current->width;
    const int height = m_current->height;
    const int columns = std::min<int>({width, maxWidth, static_cast<int>(pitch / 4)});
    const int rows = std::min(height, maxHeight);
    if (columns <= 0 || rows <= 0) {
        return false;
    }
    const auto format = static_cast<AVPixelFormat>(m_current->format);
    m_scaler = sws_getCachedContext(m_scaler, width, height, format, width, height, AV_PIX_FMT_BGRA,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (m_scaler == nullptr) {
        Step("sws_getCachedContext", AVERROR(EINVAL));
        return false;
    }
    if (columns == width && rows == height && pitch <= static_cast<std::size_t>(INT32_MAX)) {
        std::uint8_t *planes[4] = {dst, nullptr, nullptr, nullptr};
        int pitches[4] = {static_cast<int>(pitch), 0, 0, 0};
        sws_scale(m_scaler, m_current->data, m_current->linesize, 0, height, planes, pitches);
    } else {
        // The destination is smaller than the frame: convert whole, copy what fits.
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        m_clipBuffer.resize(rowBytes * static_cast<std::size_t>(height));
        std::uint8_t *planes[4] = {m_clipBuffer.data(), nullptr, nullptr, nullptr};
        int pitches[4] = {static_cast<int>(rowBytes), 0, 0, 0};
        sws_scale(m_scaler, m_current->data, m_current->linesize, 0, height, planes, pitches);
        for (int y = 0; y < rows; ++y) {
            std::memcpy(dst + static_cast<std::size_t>(y) * pitch,
                        m_clipBuffer.data() + static_cast<std::size_t>(y) * rowBytes,
                        static_cast<std::size_t>(columns) * 4);
        }
    }
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(format);
    if (descriptor != nullptr &&
        (descriptor->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL)) != 0) {
        for (int y = 0; y < rows; ++y) {
            std::uint8_t *row = dst + static_cast<std::size_t>(y) * pitch;
            for (int x = 0; x < columns; ++x) {
                row[x * 4 + 3] = 255;
            }
        }
    }
    return true;
}

MovieFrame FfmpegMovieSource::FrameAt(std::int64_t t, std::uint8_t *dst, std::size_t pitch) {
    const MovieFrame found = DecodeAt(t);
    if (found == MovieFrame::Frame && dst != nullptr) {
        CopyFrame(dst, pitch, m_width, m_height);
    }
    return found;
}

namespace {

// The audio decode's own file, decoder and converter, freed together.
struct AudioReader {
    std::unique_ptr<MovieInput> input; // freed after the file that reads through it
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *converter = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    ~AudioReader() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&converter);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

} // namespace

bool FfmpegMovieSource::DecodeAudio(MovieAudio &audio, std::string &error, int rate) {
    audio = MovieAudio{};
    if (m_format == nullptr) {
        error = "no movie is open";
        return false;
    }
    AudioReader reader;
    // The same descriptor, read at a position of its own.
    std::string kind;
    int result = OpenLocal(&reader.format, m_file.Fd(), Interrupt(), reader.input, kind);
    if (result < 0) {
        reader.format = nullptr;
        error = "avformat_open_input: " + OpenFailure(result, kind);
        return false;
    }
    result = avformat_find_stream_info(reader.format, nullptr);
    if (result < 0) {
        error = "avformat_find_stream_info: " + ErrorText(result);
        return false;
    }
    const int index = av_find_best_stream(reader.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        error = MovieSource::kNoAudioTrack;
        return false;
    }
    const AVStream *stream = reader.format->streams[index];
    const char *failedStep = nullptr;
    result = OpenDecoder(stream, 1, &reader.codec, &failedStep);
    if (failedStep != nullptr) {
        error = std::string(failedStep) + ": " + ErrorText(result);
        return false;
    }
    reader.packet = av_packet_alloc();
    reader.frame = av_frame_alloc();
    if (reader.packet == nullptr || reader.frame == nullptr) {
        error = "av_frame_alloc: " + ErrorText(AVERROR(ENOMEM));
        return false;
    }

    bool haveStart = false;
    std::int64_t firstTime = 0; // 100 ns, in the file's own time
    bool full = false;
    auto convert = [&](const AVFrame *frame) -> bool {
        if (reader.converter == nullptr) {
            AVChannelLayout in;
            if (av_channel_layout_copy(&in, &frame->ch_layout) < 0 ||
                in.order == AV_CHANNEL_ORDER_UNSPEC) {
                const int count = frame->ch_layout.nb_channels;
                av_channel_layout_uninit(&in);
                av_channel_layout_default(&in, count);
            }
            audio.channels = in.nb_channels >= 2 ? 2 : 1;
            // A rate the mixer does not play is converted here, while the track is decoded
            // once, not decoded again by whoever finds it refused.
            const bool playable = frame->sample_rate >= static_cast<int>(kLowestPlayableRate) &&
                                  frame->sample_rate <= static_cast<int>(kHighestPlayableRate);
            audio.rate = rate > 0   ? rate
                         : playable ? frame->sample_rate
                                    : static_cast<int>(kFallbackRate);
            AVChannelLayout out;
            av_channel_layout_default(&out, audio.channels);
            int made = swr_alloc_set_opts2(&reader.converter, &out, AV_SAMPLE_FMT_S16, audio.rate,
                                           &in, static_cast<AVSampleFormat>(frame->format),
                                           frame->sample_rate, 0, nullptr);
            if (made >= 0) {
                made = swr_init(reader.converter);
            }
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
            if (made < 0 || audio.rate <= 0) {
                error = "swr_init: " + ErrorText(made < 0 ? made : AVERROR(EINVAL));
                return false;
            }
        }
        if (frame != nullptr && !haveStart) {
            // The track's start, not its first frame's: a decoder's delay moves the latter.
            haveStart = true;
            const std::int64_t pts =
                stream->start_time != AV_NOPTS_VALUE
                    ? stream->start_time
                    : (frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                                                                      : 0);
            firstTime = av_rescale_q(pts, stream->time_base, kUnits);
        }
        const int inCount = frame != nullptr ? frame->nb_samples : 0;
        const int capacity = swr_get_out_samples(reader.converter, inCount);
        if (capacity <= 0) {
            return true;
        }
        const std::size_t frameBytes = static_cast<std::size_t>(audio.channels) * 2;
        const std::size_t used = audio.pcm.size();
        audio.pcm.resize(used + static_cast<std::size_t>(capacity) * frameBytes);
        std::uint8_t *out = audio.pcm.data() + used;
        const int produced = swr_convert(
            reader.converter, &out, capacity,
            frame != nullptr ? const_cast<const std::uint8_t **>(frame->extended_data) : nullptr,
            inCount);
        audio.pcm.resize(used + static_cast<std::size_t>(std::max(produced, 0)) * frameBytes);
        if (audio.pcm.size() > kMaxAudioBytes) {
            audio.pcm.resize(kMaxAudioBytes - kMaxAudioBytes % frameBytes);
            full = true;
        }
        return true;
    };
    auto receiveAll = [&]() -> bool {
        while (!full) {
            const int got = avcodec_receive_frame(reader.codec, reader.frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
                return true;
            }
            if (got < 0) {
                continue; // a damaged frame is left out
            }
            const bool converted = convert(reader.frame);
            av_frame_unref(reader.frame);
            if (!converted) {
                return false;
            }
        }
        return true;
    };

    while (!full && av_read_frame(reader.format, reader.packet) >= 0) {
        if (reader.packet->stream_index == index) {
            avcodec_send_packet(reader.codec, reader.packet);
        }
        av_packet_unref(reader.packet);
        if (!receiveAll()) {
            return false;
        }
    }
    if (Cancelled()) {
        // The reads were cut off: what was decoded is not the whole track.
        audio = MovieAudio{};
        error = "cancelled";
        return false;
    }
    avcodec_send_packet(reader.codec, nullptr);
    if (!receiveAll()) {
        return false;
    }
    if (reader.converter != nullptr && !full) {
        convert(nullptr);
    }
    if (audio.pcm.empty() || audio.channels == 0) {
        audio = MovieAudio{};
        error = "the audio track decodes to nothing";
        return false;
    }

    // The block starts at the video's time 0: earlier audio is dropped, a later start padded.
    const std::int64_t videoStart =
        av_rescale_q(m_startPts, m_format->streams[m_stream]->time_base, kUnits);
    const std::int64_t offset = av_rescale(firstTime - videoStart, audio.rate, kUnitsPerSecond);
    const std::size_t frameBytes = static_cast<std::size_t>(audio.channels) * 2;
    if (offset > 0) {
        const std::size_t pad = static_cast<std::size_t>(offset) * frameBytes;
        if (audio.pcm.size() + pad <= kMaxAudioBytes) {
            audio.pcm.insert(audio.pcm.begin(), pad, 0);
        }
    } else if (offset < 0) {
        const std::size_t drop =
            std::min(static_cast<std::size_t>(-offset) * frameBytes, audio.pcm.size());
        audio.pcm.erase(audio.pcm.begin(), audio.pcm.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    if (audio.pcm.empty()) {
        audio = MovieAudio{};
        error = "the audio track ends before the video starts";
        return false;
    }
    return true;
}

} // namespace platform
} // namespace qorv
