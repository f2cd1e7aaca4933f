#include "platform/audio/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <mutex>
#include <sys/mman.h>
#include <sys/types.h>

namespace qorv {
namespace platform {

namespace {

struct MemorySource {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at;
};

mpg123_ssize_t ReadMemory(void *handle, void *out, size_t bytes) {
    MemorySource *source = static_cast<MemorySource *>(handle);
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

// A long decode touches every page of its buffer once: large pages make that a few hundred
// faults instead of thousands. Only advice; nothing changes where the kernel declines.
void AskForLargePages(void *data, std::size_t bytes) {
    const std::uintptr_t kLarge = 2u << 20;
    const std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLarge - 1);
    if (end > start) {
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    }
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

} // namespace

Mp3Decoder::Result Mp3Decoder::DecodeAll(const std::uint8_t *data, std::size_t size,
                                         std::uint64_t limit, PcmBytes &pcm, unsigned &rate,
                                         unsigned &channels) {
    pcm.clear();
    rate = 0;
    channels = 0;
    static std::once_flag initOnce;
    std::call_once(initOnce, []() { mpg123_init(); });

    HandleGuard guard;
    int error = MPG123_OK;
    guard.handle = mpg123_new(nullptr, &error);
    mpg123_handle *mh = guard.handle;
    if (mh == nullptr || data == nullptr) {
        return MP3_E_OPEN;
    }
    // Quiet (the engine logs for itself), gapless as the mpg123 command decodes.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    if (mpg123_format_none(mh) != MPG123_OK) {
        return MP3_E_FORMAT;
    }
    const long *rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        if (mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) !=
            MPG123_OK) {
            return MP3_E_FORMAT;
        }
    }
    MemorySource source{data, size, 0};
    if (mpg123_replace_reader_handle(mh, ReadMemory, SeekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &source) != MPG123_OK) {
        return MP3_E_OPEN;
    }

    // Decoded straight into the end of `pcm`: its size counts what was written, its capacity
    // beyond that is where the next piece goes.
    const std::size_t kPiece = 65536;
    std::size_t used = 0;
    bool formatKnown = false;
    for (;;) {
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
                    // One allocation where the stream tells its length: fresh pages are the
                    // main cost of holding a long decode in memory.
                    const off_t samples = mpg123_length(mh);
                    if (samples > 0) {
                        // A header may lie about the length: never more than the input could
                        // hold (no MPEG frame gives 64 PCM bytes per input byte).
                        std::uint64_t expected =
                            static_cast<std::uint64_t>(samples) * 2u * channels + kPiece;
                        expected = std::min<std::uint64_t>(
                            expected, std::min<std::uint64_t>(limit, 64u * size + kPiece));
                        try {
                            pcm.reserve(static_cast<std::size_t>(expected));
                            AskForLargePages(pcm.data(), pcm.capacity());
                        } catch (const std::bad_alloc &) {
                            // Growing as it goes still works, or fails below as too large.
                        }
                    }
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

} // namespace platform
} // namespace qorv
