#include "platform/audio/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <mutex>
#include <sys/types.h>

namespace qorv {
namespace platform {

namespace {

struct MemorySource {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at;
    // Set once the read is no longer wanted: the decoder's reads then fail, so that its own
    // loops (a scan of every frame header) end at their next read.
    const std::atomic<bool> *cancelled = nullptr;
};

mpg123_ssize_t ReadMemory(void *handle, void *out, size_t bytes) {
    MemorySource *source = static_cast<MemorySource *>(handle);
    if (source->cancelled != nullptr && source->cancelled->load(std::memory_order_relaxed)) {
        return -1;
    }
    const std::size_t left = source->size - source->at;
    const std::size_t n = bytes < left ? bytes : left;
    if (n > 0) {
        std::memcpy(out, source->data + source->at, n);
    }
    source->at += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t SeekMemory(void *handle, off_t offset, int whence) {
    MemorySource *source = static_cast<MemorySource *>(handle);
    long long base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<long long>(source->at);
    } else if (whence == SEEK_END) {
        base = static_cast<long long>(source->size);
    } else if (whence != SEEK_SET) {
        return -1;
    }
    const long long target = base + static_cast<long long>(offset);
    if (target < 0 || target > static_cast<long long>(source->size)) {
        return -1;
    }
    source->at = static_cast<std::size_t>(target);
    return static_cast<off_t>(target);
}

// Frees the handle however the decode ends.
struct HandleGuard {
    mpg123_handle *handle = nullptr;
    ~HandleGuard() {
        if (handle != nullptr) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }
};

// A decoder on `source`: quiet (the engine logs for itself), gapless as the mpg123 command
// decodes, signed 16-bit at the stream's own rate and channels.
Mp3Decoder::Result OpenHandle(HandleGuard &guard, MemorySource &source) {
    static std::once_flag initOnce;
    std::call_once(initOnce, []() { mpg123_init(); });
    int error = MPG123_OK;
    guard.handle = mpg123_new(nullptr, &error);
    mpg123_handle *mh = guard.handle;
    if (mh == nullptr || source.data == nullptr) {
        return Mp3Decoder::MP3_E_OPEN;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // A seek decodes this many frames ahead of its target, so that the bit reservoir of a low
    // bit rate is filled again and the samples match a decode from the start.
    mpg123_param(mh, MPG123_PREFRAMES, 8, 0.0);
    if (mpg123_format_none(mh) != MPG123_OK) {
        return Mp3Decoder::MP3_E_FORMAT;
    }
    const long *rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        if (mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) !=
            MPG123_OK) {
            return Mp3Decoder::MP3_E_FORMAT;
        }
    }
    if (mpg123_replace_reader_handle(mh, ReadMemory, SeekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &source) != MPG123_OK) {
        return Mp3Decoder::MP3_E_OPEN;
    }
    return Mp3Decoder::MP3_OK;
}

// The file's bytes and a decoder over them; a window of PCM slides along as it is read, and a
// read elsewhere seeks to the exact sample.
class Mp3Stream : public PcmSource {
public:
    Mp3Stream(PcmBytes &&file, std::size_t offset, std::size_t size)
        : m_file(std::move(file)), m_source{m_file.data() + offset, size, 0} {}

    bool Open(std::size_t windowBytes, unsigned &rate, unsigned &channels,
              const std::atomic<bool> *cancelled) {
        // A decoder of its own reads every frame header for the exact length. Decoding goes
        // on a fresh one: after a scan (which seeks back) the decoder's samples differ from a
        // decode from the start by a step here and there.
        long streamRate = 0;
        int streamChannels = 0;
        off_t samples = 0;
        if (!Scan(cancelled, streamRate, streamChannels, samples)) {
            return false;
        }
        m_frameBytes = 2u * static_cast<unsigned>(streamChannels);
        if (samples <= 0 || static_cast<std::uint64_t>(samples) * m_frameBytes <= windowBytes) {
            return false;
        }
        if (OpenHandle(m_guard, m_source) != Mp3Decoder::MP3_OK) {
            return false;
        }
        m_total = static_cast<std::uint64_t>(samples);
        m_windowFrames = std::max<std::uint64_t>(windowBytes / m_frameBytes, 2 * kHistory);
        m_window.resize(static_cast<std::size_t>(m_windowFrames * m_frameBytes));
        rate = static_cast<unsigned>(streamRate);
        channels = static_cast<unsigned>(streamChannels);
        return true;
    }

    //! Gives the file's bytes back (the stream is unusable after it).
    PcmBytes TakeFile() {
        if (m_guard.handle != nullptr) {
            mpg123_close(m_guard.handle);
            mpg123_delete(m_guard.handle);
            m_guard.handle = nullptr;
        }
        return std::move(m_file);
    }

    std::uint64_t FrameCount() const override { return m_total; }
    std::uint64_t WindowFrames() const override { return m_windowFrames; }

    const std::uint8_t *Window(std::uint64_t first, std::uint64_t count, std::uint64_t &base,
                               std::uint64_t &limit) override {
        if (count == 0 || count > m_windowFrames || first >= m_total || count > m_total - first) {
            return nullptr;
        }
        if (first < m_base || first + count > m_base + m_held) {
            // A little of what came before stays, for readers just behind the play position.
            const std::uint64_t history = std::min(kHistory, m_windowFrames - count);
            if (first >= m_base && first <= m_base + m_held) {
                const std::uint64_t keep = first - std::min(history, first - m_base);
                const std::uint64_t kept = m_base + m_held - keep;
                std::memmove(m_window.data(), m_window.data() + (keep - m_base) * m_frameBytes,
                             static_cast<std::size_t>(kept * m_frameBytes));
                m_base = keep;
                m_held = kept;
            } else {
                Seek(first - std::min(history, first));
            }
            Fill();
        }
        base = m_base;
        limit = m_base + m_held;
        return m_window.data();
    }

private:
    static constexpr std::uint64_t kHistory = 1024;

    // The exact length by a scan of every frame header. A length the stream told beforehand
    // that the scan does not find (a file cut short, a length guessed from the first frame's
    // bit rate) is not trusted: the scan's count is the length, and what the decoder gives past
    // it (a cut file's tail, whose padding it no longer trims) is left out.
    bool Scan(const std::atomic<bool> *cancelled, long &streamRate, int &streamChannels,
              off_t &samples) {
        HandleGuard scan;
        MemorySource scanned{m_source.data, m_source.size, 0, cancelled};
        if (OpenHandle(scan, scanned) != Mp3Decoder::MP3_OK) {
            return false;
        }
        int encoding = 0;
        if (mpg123_scan(scan.handle) != MPG123_OK ||
            mpg123_getformat(scan.handle, &streamRate, &streamChannels, &encoding) != MPG123_OK ||
            streamRate <= 0 || streamChannels < 1 || streamChannels > 2) {
            return false;
        }
        samples = mpg123_length(scan.handle);
        return true;
    }

    void Seek(std::uint64_t frame) {
        m_base = frame;
        m_held = 0;
        m_ended = mpg123_seek(m_guard.handle, static_cast<off_t>(frame), SEEK_SET) !=
                  static_cast<off_t>(frame);
    }

    // Decodes until the window is full or the stream ends; what the stream no longer gives
    // is silence, so the length stays the one the scan found.
    void Fill() {
        const std::uint64_t want = std::min(m_windowFrames, m_total - m_base);
        const std::size_t need = static_cast<std::size_t>(want * m_frameBytes);
        std::size_t have = static_cast<std::size_t>(m_held * m_frameBytes);
        int idle = 0;
        while (have < need && !m_ended) {
            size_t done = 0;
            const int r = mpg123_read(m_guard.handle, m_window.data() + have, need - have, &done);
            have += done;
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
                m_ended = true;
            } else if (done == 0 && ++idle > 64) {
                m_ended = true;
            }
        }
        if (have < need) {
            std::memset(m_window.data() + have, 0, need - have);
        }
        m_held = want;
    }

    PcmBytes m_file;
    MemorySource m_source;
    HandleGuard m_guard;
    PcmBytes m_window;
    std::uint64_t m_total = 0;
    std::uint64_t m_windowFrames = 0;
    std::uint64_t m_base = 0; //!< the first frame the window holds
    std::uint64_t m_held = 0; //!< frames held from m_base
    unsigned m_frameBytes = 4;
    bool m_ended = false; //!< the decoder gives nothing more from where it stands
};

// The most PCM bytes one frame gives: 1152 samples of two 16-bit channels.
constexpr std::uint64_t kMostFrameBytes = 1152u * 2u * 2u;

// What the frames of `source` hold, from a scan of their headers on a decoder of its own (a
// decode after a scan differs from one from the start): `most` is the frames counted times the
// most PCM a frame gives, `found` the length the scan found, in PCM bytes. A length a header
// claims is not asked. False when the scan cannot tell.
bool ScanFrames(const MemorySource &source, std::uint64_t &most, std::uint64_t &found) {
    HandleGuard scan;
    MemorySource scanned{source.data, source.size, 0, source.cancelled};
    if (OpenHandle(scan, scanned) != Mp3Decoder::MP3_OK || mpg123_scan(scan.handle) != MPG123_OK) {
        return false;
    }
    const off_t frames = mpg123_framelength(scan.handle);
    const off_t samples = mpg123_length(scan.handle);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (frames <= 0 || samples < 0 ||
        mpg123_getformat(scan.handle, &rate, &channels, &encoding) != MPG123_OK) {
        return false;
    }
    most = static_cast<std::uint64_t>(frames) * kMostFrameBytes;
    found = static_cast<std::uint64_t>(samples) * 2u * static_cast<unsigned>(channels);
    return true;
}

// One allocation where the stream tells its length, `most` bytes at most (a header may lie
// about the length): fresh pages are the main cost of holding a long decode in memory.
void ReserveTold(mpg123_handle *mh, unsigned channels, std::uint64_t most, PcmBytes &pcm) {
    const off_t samples = mpg123_length(mh);
    if (samples <= 0) {
        return;
    }
    const std::uint64_t told = static_cast<std::uint64_t>(samples) * 2u * channels + 65536u;
    try {
        ReserveInLargePages(pcm, static_cast<std::size_t>(std::min(told, most)));
    } catch (const std::bad_alloc &) {
        // Growing as it goes still works, or fails as too large.
    }
}

} // namespace

Mp3Decoder::Result Mp3Decoder::DecodeAll(const std::uint8_t *data, std::size_t size,
                                         std::uint64_t limit, PcmBytes &pcm, unsigned &rate,
                                         unsigned &channels, const std::atomic<bool> *cancelled) {
    pcm.clear();
    rate = 0;
    channels = 0;
    MemorySource source{data, size, 0, cancelled};
    // The PCM is bounded by what the frames hold, whatever a header claims; a stream whose
    // frames give more than `limit` is refused before anything is decoded.
    std::uint64_t most = 0;
    std::uint64_t found = 0;
    const bool scanned = ScanFrames(source, most, found);
    if (cancelled != nullptr && cancelled->load()) {
        return MP3_E_DECODE;
    }
    if (scanned) {
        if (found > limit) {
            return MP3_E_TOO_LARGE;
        }
        limit = std::min(limit, most);
    }
    HandleGuard guard;
    const Result opened = OpenHandle(guard, source);
    if (opened != MP3_OK) {
        return opened;
    }
    mpg123_handle *mh = guard.handle;

    // Decoded straight into the end of `pcm`: its size counts what was written, its capacity
    // beyond that is where the next piece goes.
    const std::size_t kPiece = 65536;
    std::size_t used = 0;
    bool formatKnown = false;
    for (;;) {
        if (cancelled != nullptr && cancelled->load()) {
            pcm.clear();
            return MP3_E_DECODE;
        }
        if (pcm.size() < used + kPiece) {
            try {
                pcm.resize(std::max<std::size_t>(used + kPiece, pcm.capacity()));
            } catch (const std::bad_alloc &) {
                pcm.clear();
                return MP3_E_TOO_LARGE;
            }
        }
        size_t done = 0;
        const int r = mpg123_read(mh, pcm.data() + used, kPiece, &done);
        if (r == MPG123_NEW_FORMAT || (!formatKnown && r == MPG123_OK)) {
            long streamRate = 0;
            int streamChannels = 0;
            int encoding = 0;
            if (mpg123_getformat(mh, &streamRate, &streamChannels, &encoding) == MPG123_OK) {
                if (!formatKnown) {
                    rate = static_cast<unsigned>(streamRate);
                    channels = static_cast<unsigned>(streamChannels);
                    formatKnown = true;
                    ReserveTold(mh, channels, limit + kPiece, pcm);
                }
            }
        }
        if (done > 0) {
            if (static_cast<std::uint64_t>(used) + done > limit) {
                pcm.clear();
                return MP3_E_TOO_LARGE;
            }
            used += done;
        }
        if (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
            continue;
        }
        if (r == MPG123_DONE) {
            break;
        }
        // A fault: keep what came before it, or fail when nothing did.
        if (used == 0) {
            pcm.clear();
            return MP3_E_DECODE;
        }
        break;
    }
    pcm.resize(used);
    if (pcm.empty() || !formatKnown) {
        return MP3_E_EMPTY;
    }
    // A whole number of sample frames.
    const std::size_t frame = 2u * channels;
    pcm.resize(pcm.size() - pcm.size() % frame);
    return pcm.empty() ? MP3_E_EMPTY : MP3_OK;
}

std::unique_ptr<PcmSource> Mp3Decoder::OpenStream(PcmBytes &file, std::size_t offset,
                                                  std::size_t size, std::size_t windowBytes,
                                                  unsigned &rate, unsigned &channels,
                                                  const std::atomic<bool> *cancelled) {
    if (offset > file.size() || size > file.size() - offset || size == 0) {
        return nullptr;
    }
    // The decoder reads the bytes where they are: they move into the stream first, and back
    // out when it cannot be made.
    std::unique_ptr<Mp3Stream> stream(new Mp3Stream(std::move(file), offset, size));
    unsigned streamRate = 0;
    unsigned streamChannels = 0;
    if (!stream->Open(windowBytes, streamRate, streamChannels, cancelled)) {
        file = stream->TakeFile();
        return nullptr;
    }
    rate = streamRate;
    channels = streamChannels;
    return stream;
}

} // namespace platform
} // namespace qorv
