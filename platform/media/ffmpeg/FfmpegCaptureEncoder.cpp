/*
 * Encodes captured PCM sound and JPEG pictures into one ASF file through FFmpeg. Open builds the
 * encoders and streams, then the output file and its header; WriteAudio and WriteVideoJpeg are
 * accepted only after that, and Finish completes the file. Sound is converted to planar float and
 * gathered into whole encoder frames, pictures are decoded and scaled to YUV 4:2:0, and both pass
 * through Drain, which hands packets to the muxer and flushes them to the descriptor. Abort
 * releases everything and resets the state, and it also serves as the first step of Open, the last
 * of Finish and the destructor.
 */
#include "platform/media/ffmpeg/FfmpegCaptureEncoder.h"

#include "platform/OwnFile.h"
#include "platform/ReadOpen.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qorv {
namespace platform {

namespace {

// Guards the name below, which is shared by every encoder in the process. Open copies it under
// this lock, so a change reaches only later opens.
std::mutex g_seamMutex;
std::string g_videoEncoderForTesting;

// The output's writes and seeks on its descriptor (`opaque` points at it).
// The library's C callback: nothing here allocates or throws, and the system's own error goes
// back, so a file size limit is told as "File too large" and a full disk as such.
int WriteToFile(void *opaque, std::uint8_t *bytes, int size) {
    const int fd = *static_cast<int *>(opaque);
    // write may take fewer bytes than asked, so the loop goes on from `done` until the whole
    // buffer is out. The library counts anything but an error as fully written.
    for (int done = 0; done < size;) {
        const ssize_t put = write(fd, bytes + done, static_cast<std::size_t>(size - done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes sets no errno, so EIO stands in for it; otherwise the loop could turn
        // forever.
        if (put <= 0) {
            return AVERROR(put < 0 ? errno : EIO);
        }
        done += static_cast<int>(put);
    }
    return size;
}

// The library uses this callback for two things: to move the descriptor, and to ask for the file's
// size.
std::int64_t SeekInFile(void *opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int *>(opaque);
    // AVSEEK_SIZE asks for the size and must leave the position where it is, hence fstat and not a
    // seek to the end.
    if ((whence & AVSEEK_SIZE) != 0) {
        struct stat info {};
        return fstat(fd, &info) == 0 ? info.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is a hint of the library's that lseek does not know, so it is taken off before
    // the call.
    const off_t at = lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// Builds the one form of message used for library errors: step "swr_init" with AVERROR(EINVAL)
// gives "swr_init failed.(Invalid argument)".
std::string Failure(const std::string &step, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return step + " failed.(" + text + ")";
}

// Decodes one JPEG file into a frame.
bool DecodeJpeg(const std::string &path, AVFrame *frame, std::string &error) {
    // Through the one open: a regular file only, never waited for.
    std::ifstream in;
    OpenReadStream(in, path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        error = "read(" + path + ") failed.";
        return false;
    }
    const AVCodec *decoder = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (decoder == nullptr) {
        error = "avcodec_find_decoder(mjpeg) failed.";
        return false;
    }
    AVCodecContext *context = avcodec_alloc_context3(decoder);
    AVPacket *packet = av_packet_alloc();
    // From here each step runs only while `result` is not negative, so every failure falls through
    // to the same two frees below and the first error is the one reported.
    int result = context != nullptr && packet != nullptr ? 0 : AVERROR(ENOMEM);
    if (result >= 0) {
        result = avcodec_open2(context, decoder, nullptr);
    }
    if (result >= 0) {
        // av_new_packet adds the zeroed padding that decoders may read past the data; a packet
        // pointing straight at `bytes` would lack it.
        result = av_new_packet(packet, static_cast<int>(bytes.size()));
    }
    if (result >= 0) {
        std::copy(bytes.begin(), bytes.end(), packet->data);
        result = avcodec_send_packet(context, packet);
    }
    if (result >= 0) {
        // The null packet marks the end of the input. A decoder that holds frames back, as one
        // with frame threads does, then gives out its single picture instead of asking for more
        // data.
        result = avcodec_send_packet(context, nullptr);
    }
    if (result >= 0) {
        result = avcodec_receive_frame(context, frame);
    }
    // Both frees accept null, so a failed allocation needs no case of its own. The decoded frame
    // holds its own reference to its pixels and outlives the context.
    av_packet_free(&packet);
    avcodec_free_context(&context);
    if (result < 0) {
        error = Failure("avcodec_decode(" + path + ")", result);
        return false;
    }
    return true;
}

} // namespace

void FfmpegCaptureEncoder::SetVideoEncoderForTesting(const std::string &name) {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_videoEncoderForTesting = name;
}

FfmpegCaptureEncoder::~FfmpegCaptureEncoder() {
    Abort();
}

// Makes the video encoder and the one frame that all pictures are scaled into. It needs m_format,
// whose flags decide how the encoder gives out its header. A failure leaves the parts made so far
// in the members, for Abort to free.
bool FfmpegCaptureEncoder::OpenVideo(std::string &error) {
    const AVCodec *codec = avcodec_find_encoder_by_name(m_settings.videoEncoder.c_str());
    if (codec == nullptr) {
        error = "avcodec_find_encoder(" + m_settings.videoEncoder + ") failed.";
        return false;
    }
    m_video = avcodec_alloc_context3(codec);
    if (m_video == nullptr) {
        error = Failure("avcodec_alloc_context3", AVERROR(ENOMEM));
        return false;
    }
    m_video->width = m_settings.width;
    m_video->height = m_settings.height;
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    // Video times are counted in milliseconds, matching the pts WriteVideoJpeg computes; the frame
    // rate is told to the encoder separately and spaces nothing by itself.
    m_video->time_base = AVRational{1, 1000};
    m_video->framerate = AVRational{m_settings.frameRate, 1};
    m_video->bit_rate = m_settings.videoBitRate;
    // A key frame comes at least every five seconds of frames: at 30 frames a second the group is
    // 150 long. The lower bound of 1 covers a frame rate of 0.
    m_video->gop_size = std::max(1, m_settings.frameRate * 5);
    // Some containers keep the codec's header once in the file's header rather than in the
    // packets. The flag must be set before avcodec_open2, which is where the encoder builds that
    // data.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) {
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int result = avcodec_open2(m_video, codec, nullptr);
    if (result < 0) {
        error = Failure("avcodec_open2(" + m_settings.videoEncoder + ")", result);
        return false;
    }
    m_videoFrame = av_frame_alloc();
    if (m_videoFrame == nullptr) {
        error = Failure("av_frame_alloc", AVERROR(ENOMEM));
        return false;
    }
    m_videoFrame->format = AV_PIX_FMT_YUV420P;
    m_videoFrame->width = m_settings.width;
    m_videoFrame->height = m_settings.height;
    result = av_frame_get_buffer(m_videoFrame, 0);
    if (result < 0) {
        error = Failure("av_frame_get_buffer", result);
        return false;
    }
    return true;
}

// Makes the audio encoder, its reusable frame and the converter from the capture's PCM. Like
// OpenVideo it leaves partial work in the members on failure.
bool FfmpegCaptureEncoder::OpenAudio(std::string &error) {
    const AVCodec *codec = avcodec_find_encoder_by_name(m_settings.audioEncoder.c_str());
    if (codec == nullptr) {
        error = "avcodec_find_encoder(" + m_settings.audioEncoder + ") failed.";
        return false;
    }
    m_audio = avcodec_alloc_context3(codec);
    if (m_audio == nullptr) {
        error = Failure("avcodec_alloc_context3", AVERROR(ENOMEM));
        return false;
    }
    m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_audio->sample_rate = m_settings.sampleRate;
    av_channel_layout_default(&m_audio->ch_layout, m_settings.channels);
    m_audio->bit_rate = m_settings.audioBitRate;
    // One tick is one sample, so a frame's pts is simply the number of samples before it.
    m_audio->time_base = AVRational{1, m_settings.sampleRate};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) {
        m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int result = avcodec_open2(m_audio, codec, nullptr);
    if (result < 0) {
        error = Failure("avcodec_open2(" + m_settings.audioEncoder + ")", result);
        return false;
    }
    m_audioFrame = av_frame_alloc();
    if (m_audioFrame == nullptr) {
        error = Failure("av_frame_alloc", AVERROR(ENOMEM));
        return false;
    }
    m_audioFrame->format = AV_SAMPLE_FMT_FLTP;
    m_audioFrame->sample_rate = m_settings.sampleRate;
    // The encoder chooses frame_size while it is opened, so the frame can be sized only after
    // avcodec_open2.
    m_audioFrame->nb_samples = m_audio->frame_size;
    av_channel_layout_copy(&m_audioFrame->ch_layout, &m_audio->ch_layout);
    result = av_frame_get_buffer(m_audioFrame, 0);
    if (result < 0) {
        error = Failure("av_frame_get_buffer", result);
        return false;
    }
    AVChannelLayout in;
    av_channel_layout_default(&in, m_settings.channels);
    // The rate and channel layout are the same on both sides, so only the sample format changes:
    // interleaved unsigned 8-bit or signed 16-bit in, one float plane per channel out. Any bit
    // depth other than 8 is read as 16-bit.
    result = swr_alloc_set_opts2(
        &m_resampler, &m_audio->ch_layout, AV_SAMPLE_FMT_FLTP, m_settings.sampleRate, &in,
        m_settings.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16, m_settings.sampleRate,
        0, nullptr);
    av_channel_layout_uninit(&in);
    if (result >= 0) {
        result = swr_init(m_resampler);
    }
    if (result < 0) {
        error = Failure("swr_init", result);
        return false;
    }
    return true;
}

// Starts a new file, dropping one still under way. The output comes last but for the header, so a
// missing encoder or a failed stream leaves whatever lies at the path untouched. After a failure
// the parts already made stay until Abort, the next Open or the destructor.
bool FfmpegCaptureEncoder::Open(const CaptureEncoderSettings &settings, std::string &error) {
    Abort();
    m_settings = settings;
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        if (!g_videoEncoderForTesting.empty()) {
            m_settings.videoEncoder = g_videoEncoderForTesting;
        }
    }
    m_open = true;
    // Failures come back as results; the library's own notices would only fill the log.
    av_log_set_level(AV_LOG_ERROR);
    int result = avformat_alloc_output_context2(&m_format, nullptr, "asf", nullptr);
    if (result < 0 || m_format == nullptr) {
        error = Failure("avformat_alloc_output_context2", result);
        return false;
    }
    m_packet = av_packet_alloc();
    if (m_packet == nullptr) {
        error = Failure("av_packet_alloc", AVERROR(ENOMEM));
        return false;
    }
    // Audio is stream 0 and video stream 1, as the capture's inputs are numbered.
    if (m_settings.withAudio) {
        // The encoder is opened before its stream's parameters are copied, because the codec
        // header data in them exists only from then on.
        if (!OpenAudio(error)) {
            return false;
        }
        m_audioStream = avformat_new_stream(m_format, nullptr);
        if (m_audioStream == nullptr ||
            avcodec_parameters_from_context(m_audioStream->codecpar, m_audio) < 0) {
            error = "avformat_new_stream(audio) failed.";
            return false;
        }
        m_audioStream->time_base = m_audio->time_base;
    }
    if (!OpenVideo(error)) {
        return false;
    }
    m_videoStream = avformat_new_stream(m_format, nullptr);
    if (m_videoStream == nullptr ||
        avcodec_parameters_from_context(m_videoStream->codecpar, m_video) < 0) {
        error = "avformat_new_stream(video) failed.";
        return false;
    }
    // This is only a wish: avformat_write_header may pick another time base for the stream, which
    // is why Drain rescales every packet.
    m_videoStream->time_base = m_video->time_base;

    if (!OpenOutput(error)) {
        return false;
    }
    result = avformat_write_header(m_format, nullptr);
    if (result < 0) {
        error = Failure("avformat_write_header", result);
        return false;
    }
    // From here the write calls and Finish are let through; before it a packet or a trailer would
    // reach a muxer that has not been started.
    m_headerWritten = true;
    return Flush(error);
}

// Connects the muxer to a descriptor opened here. On failure the descriptor, if it was opened,
// stays in m_fd for CloseOutput.
bool FfmpegCaptureEncoder::OpenOutput(std::string &error) {
    // Opened once, as a file of ours: a link or another user's file at its name is refused, and
    // the library writes through this descriptor, never through the name again.
    std::string refusal;
    m_fd = OpenOwnFile(m_settings.path, OwnFileStart::Empty, refusal, true);
    if (m_fd < 0) {
        error = m_settings.path + ": " + refusal;
        return false;
    }
    const int size = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(size));
    // The callbacks get the address of m_fd, not its value, so this object must stay at its place
    // in memory while the output is open.
    m_format->pb = buffer != nullptr ? avio_alloc_context(buffer, size, 1, &m_fd, nullptr,
                                                          WriteToFile, SeekInFile)
                                     : nullptr;
    // Without a context nothing owns the buffer yet, so it is freed here; av_free takes null when
    // the buffer itself was what failed.
    if (m_format->pb == nullptr) {
        av_free(buffer);
        error = "avio_alloc_context(" + m_settings.path + ") failed.";
        return false;
    }
    return true;
}

// Ends the output and gives the first error met, or a result that is not negative. With nothing
// open it does nothing and returns 0, so Finish can call it and then Abort again.
int FfmpegCaptureEncoder::CloseOutput() {
    int result = 0;
    if (m_format != nullptr && m_format->pb != nullptr) {
        // What is still buffered goes out while the descriptor is open, and the error is read
        // before the context holding it is freed.
        avio_flush(m_format->pb);
        result = m_format->pb->error;
        // avio_context_free does not free the buffer. It is taken from the context because the
        // library may have replaced the one given at the start.
        av_freep(&m_format->pb->buffer);
        avio_context_free(&m_format->pb);
    }
    if (m_fd >= 0) {
        // Some file systems report a failed write only at close, so its result counts too, unless
        // an earlier error is already held.
        if (close(m_fd) != 0 && result >= 0) {
            result = AVERROR(errno);
        }
        m_fd = -1;
    }
    return result;
}

bool FfmpegCaptureEncoder::Flush(std::string &error) {
    // Written through at once, so a full disk shows before any input is given up.
    avio_flush(m_format->pb);
    // The context keeps its error once set, so a write that failed inside an earlier library call
    // is found here as well.
    if (m_format->pb->error < 0) {
        error = Failure("avio_write", m_format->pb->error);
        return false;
    }
    return true;
}

// Gives one frame to an encoder and writes every packet it has ready. A null frame tells the
// encoder that its input has ended, so it gives out all it still holds; after that it takes no
// more frames.
bool FfmpegCaptureEncoder::Drain(AVCodecContext *codec, AVStream *stream, AVFrame *frame,
                                 std::string &error) {
    int result = avcodec_send_frame(codec, frame);
    if (result < 0) {
        error = Failure("avcodec_send_frame", result);
        return false;
    }
    for (;;) {
        result = avcodec_receive_packet(codec, m_packet);
        // Both are normal ends: EAGAIN means the encoder wants another frame first, and
        // AVERROR_EOF that it is empty after a null frame. One frame may therefore give no packet,
        // or several.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return true;
        }
        if (result < 0) {
            error = Failure("avcodec_receive_packet", result);
            return false;
        }
        // The encoder and the stream may count in different units: pts 22050 at 1/44100 becomes
        // 500 in a stream of 1/1000.
        av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves m_packet blank, ready for the next
        // turn. It may hold packets back to put the two streams in time order.
        result = av_interleaved_write_frame(m_format, m_packet);
        if (result < 0) {
            error = Failure("av_interleaved_write_frame", result);
            return false;
        }
        if (!Flush(error)) {
            return false;
        }
    }
}

bool FfmpegCaptureEncoder::EncodeAudioFrame(AVFrame *frame, std::string &error) {
    return Drain(m_audio, m_audioStream, frame, error);
}

// Converts the PCM and appends it to m_pending, then encodes as many whole frames as have
// gathered. The remainder waits for the next call or for Finish, so success does not mean that all
// of this sound is in the file.
bool FfmpegCaptureEncoder::WriteAudio(const std::uint8_t *pcm, std::size_t bytes,
                                      std::int64_t time100ns, std::string &error) {
    if (m_audio == nullptr || !m_headerWritten) {
        error = "WriteAudio: no audio stream.";
        return false;
    }
    // Only the first block's time is used: 5000000 units (half a second) at 44100 Hz start the
    // sound at sample 22050. Later blocks follow on by their sample count, so a gap between their
    // times does not appear in the file.
    if (m_nextAudioPts < 0) {
        m_nextAudioPts = time100ns * m_settings.sampleRate / 10000000;
    }
    const int blockAlign = m_settings.channels * m_settings.bitsPerSample / 8;
    // Bytes short of a whole sample block are left out: with 16-bit stereo a block is 4 bytes, so
    // 4098 bytes give 1024 blocks.
    const int count = static_cast<int>(bytes / static_cast<std::size_t>(blockAlign));
    std::vector<float> planes[2];
    std::uint8_t *out[2] = {};
    for (int c = 0; c < m_settings.channels; ++c) {
        planes[c].resize(static_cast<std::size_t>(count) + 16);
        out[c] = reinterpret_cast<std::uint8_t *>(planes[c].data());
    }
    const std::uint8_t *in[1] = {pcm};
    const int made = swr_convert(m_resampler, out, count + 16, in, count);
    if (made < 0) {
        error = Failure("swr_convert", made);
        return false;
    }
    for (int c = 0; c < m_settings.channels; ++c) {
        // Only the `made` samples are valid; the planes were sized with 16 to spare.
        m_pending[c].insert(m_pending[c].end(), planes[c].begin(), planes[c].begin() + made);
    }
    // The encoder takes whole frames of its own size.
    const std::size_t frameSize = static_cast<std::size_t>(m_audio->frame_size);
    // The channels grow and shrink together, so the first speaks for all. With a frame size of
    // 1024 and 2500 samples waiting, two frames go out and 452 samples stay.
    while (m_pending[0].size() >= frameSize) {
        // The encoder may still hold a reference to the frame sent before. This gives the frame a
        // buffer of its own in that case, so that the copy below does not change sound already
        // handed over.
        int result = av_frame_make_writable(m_audioFrame);
        if (result < 0) {
            error = Failure("av_frame_make_writable", result);
            return false;
        }
        for (int c = 0; c < m_settings.channels; ++c) {
            std::copy(m_pending[c].begin(), m_pending[c].begin() + frameSize,
                      reinterpret_cast<float *>(m_audioFrame->data[c]));
            m_pending[c].erase(m_pending[c].begin(), m_pending[c].begin() + frameSize);
        }
        m_audioFrame->pts = m_nextAudioPts;
        m_nextAudioPts += static_cast<std::int64_t>(frameSize);
        if (!EncodeAudioFrame(m_audioFrame, error)) {
            return false;
        }
    }
    return true;
}

// Adds one picture at its own time, scaled to the output's size without regard to its proportions.
// `skipped` tells a picture left out from one encoded; both return true, and false means that the
// encoding or the file failed.
bool FfmpegCaptureEncoder::WriteVideoJpeg(const std::string &jpegPath, std::int64_t time100ns,
                                          bool &skipped, std::string &error) {
    skipped = false;
    if (m_video == nullptr || !m_headerWritten) {
        error = "WriteVideoJpeg: no video stream.";
        return false;
    }
    const std::int64_t pts = time100ns / 10000;
    // Encoder times must rise, so a picture in the same millisecond as the last, or before it, is
    // left out: 333333 and 339999 both give 33, and the second is skipped. The start value of -1
    // lets a picture at 0 through.
    if (pts <= m_lastVideoPts) {
        skipped = true;
        return true;
    }
    AVFrame *decoded = av_frame_alloc();
    if (decoded == nullptr) {
        error = Failure("av_frame_alloc", AVERROR(ENOMEM));
        return false;
    }
    // A picture that cannot be read is left out; the file goes on.
    if (!DecodeJpeg(jpegPath, decoded, error)) {
        // m_lastVideoPts is not moved, so another picture for the same time can still be taken.
        // `error` keeps the reason even though the call succeeds.
        av_frame_free(&decoded);
        skipped = true;
        return true;
    }
    // The scaler is kept while the pictures keep their size and pixel format; when either changes,
    // the old one is freed and a new one made.
    m_scaler = sws_getCachedContext(m_scaler, decoded->width, decoded->height,
                                    static_cast<AVPixelFormat>(decoded->format), m_settings.width,
                                    m_settings.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr);
    int result = m_scaler != nullptr ? av_frame_make_writable(m_videoFrame) : AVERROR(EINVAL);
    if (result >= 0) {
        sws_scale(m_scaler, decoded->data, decoded->linesize, 0, decoded->height,
                  m_videoFrame->data, m_videoFrame->linesize);
    }
    av_frame_free(&decoded);
    if (result < 0) {
        error = Failure("sws_scale", result);
        return false;
    }
    m_videoFrame->pts = pts;
    m_lastVideoPts = pts;
    return Drain(m_video, m_videoStream, m_videoFrame, error);
}

// Completes the file in a fixed order: last sound, held-back packets of both encoders, trailer,
// close. On a failure at any of these steps the members stay as they are until Abort, the next
// Open or the destructor.
bool FfmpegCaptureEncoder::Finish(std::string &error) {
    if (!m_headerWritten) {
        error = "Finish: nothing open.";
        return false;
    }
    // The encoder takes no short frame: a last part of at least half a frame is padded with
    // silence and a shorter one left out, so the sound ends within half a frame of its end.
    if (m_audio != nullptr &&
        m_pending[0].size() * 2 < static_cast<std::size_t>(m_audio->frame_size)) {
        // With a frame size of 1024, 511 waiting samples are dropped here, while 512 are kept and
        // padded below.
        for (int c = 0; c < m_settings.channels; ++c) {
            m_pending[c].clear();
        }
    }
    if (m_audio != nullptr && !m_pending[0].empty()) {
        int result = av_frame_make_writable(m_audioFrame);
        if (result < 0) {
            error = Failure("av_frame_make_writable", result);
            return false;
        }
        for (int c = 0; c < m_settings.channels; ++c) {
            float *samples = reinterpret_cast<float *>(m_audioFrame->data[c]);
            // The frame still holds older sound, so it is silenced whole before the shorter rest
            // is copied over its start.
            std::fill(samples, samples + m_audio->frame_size, 0.0f);
            std::copy(m_pending[c].begin(), m_pending[c].end(), samples);
            m_pending[c].clear();
        }
        m_audioFrame->pts = m_nextAudioPts;
        m_nextAudioPts += m_audio->frame_size;
        if (!EncodeAudioFrame(m_audioFrame, error)) {
            return false;
        }
    }
    if (m_audio != nullptr && !Drain(m_audio, m_audioStream, nullptr, error)) {
        return false;
    }
    if (!Drain(m_video, m_videoStream, nullptr, error)) {
        return false;
    }
    // The trailer also writes out the packets the muxer was holding for interleaving, and none may
    // follow it, so both encoders must be emptied first.
    int result = av_write_trailer(m_format);
    if (result < 0) {
        error = Failure("av_write_trailer", result);
        return false;
    }
    if (!Flush(error)) {
        return false;
    }
    // Closed here and not left to Abort, which ignores the result, so that an error at close still
    // makes Finish fail.
    result = CloseOutput();
    if (result < 0) {
        error = Failure("avio_close", result);
        return false;
    }
    // The output is already closed, so this only frees the encoders and resets the members for
    // another Open.
    Abort();
    return true;
}

// Can be called in any state, since each part may be null. It writes no trailer and does not
// delete the file, so after a capture broken off an incomplete file stays at the path.
void FfmpegCaptureEncoder::Abort() {
    // Must come before the format context is freed, because the output context is reached through
    // it.
    CloseOutput();
    if (m_format != nullptr) {
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    av_frame_free(&m_videoFrame);
    av_frame_free(&m_audioFrame);
    av_packet_free(&m_packet);
    swr_free(&m_resampler);
    sws_freeContext(m_scaler);
    // sws_freeContext takes the pointer by value and cannot clear it; left set, the next
    // sws_getCachedContext would use freed memory.
    m_scaler = nullptr;
    // The streams belonged to the format context and went with it, so their pointers are only
    // cleared.
    m_videoStream = nullptr;
    m_audioStream = nullptr;
    m_pending[0].clear();
    m_pending[1].clear();
    // -1 marks that no sound has come yet, so the first block of the next file sets its own start
    // time.
    m_nextAudioPts = -1;
    m_lastVideoPts = -1;
    m_headerWritten = false;
    m_open = false;
}

} // namespace platform
} // namespace qorv
