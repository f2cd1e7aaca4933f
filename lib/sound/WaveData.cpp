#include "sound/WaveData.h"

#include <cstring>

#include "sound/RiffChunkWalker.h"

namespace qorv {

namespace {

std::uint16_t Le16(const uCHAR8 *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const uCHAR8 *p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Four printable characters at `at` inside [0, end).
bool PrintableTag(const uCHAR8 *image, std::uint64_t at, std::uint64_t end) {
    if (at > end || end - at < 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (image[at + i] < 0x20 || image[at + i] > 0x7E) {
            return false;
        }
    }
    return true;
}

void Refuse(WaveData::Report *report, const char *reason) {
    if (report != nullptr) {
        report->reason = reason;
    }
}

} // namespace

bool WaveData::Read(const uCHAR8 *image, std::uint64_t length, const uCHAR8 *&pcm, uINT32 &pcmSize,
                    uINT32 &freq, uINT32 &bits, uINT32 &channels, Report *report) {
    if (image == nullptr) {
        Refuse(report, "no data");
        return false;
    }
    const RiffChunkWalker::ReadFunction read = [image, length](std::uint64_t offset, void *out,
                                                               std::uint64_t bytes) {
        if (offset > length || length - offset < bytes) {
            return false;
        }
        std::memcpy(out, image + offset, static_cast<std::size_t>(bytes));
        return true;
    };
    RiffChunkWalker form;
    if (!RiffChunkWalker::OpenForm(read, length, RiffChunkWalker::FourCC('W', 'A', 'V', 'E'),
                                   form)) {
        Refuse(report, "no RIFF WAVE header");
        return false;
    }
    // The walk ends at the RIFF end or the image end, whichever comes first.
    const std::uint64_t end = form.End();
    std::uint64_t position = form.Begin();
    for (;;) {
        RiffChunkWalker step(read, position, end);
        RiffChunk chunk;
        if (!step.Next(chunk)) {
            break; // the end, or a chunk header cut short
        }
        if (chunk.id == RiffChunkWalker::FourCC('f', 'm', 't', ' ')) {
            if (chunk.size < 16) {
                Refuse(report, "\"fmt \" chunk under 16 bytes");
                return false;
            }
            const uCHAR8 *body = image + chunk.offset;
            channels = Le16(body + 2);
            freq = Le32(body + 4);
            bits = Le16(body + 14);
        } else if (chunk.id == RiffChunkWalker::FourCC('d', 'a', 't', 'a')) {
            pcm = image + chunk.offset;
            pcmSize = static_cast<uINT32>(chunk.size);
            if (chunk.size < chunk.declaredSize && report != nullptr) {
                report->shortened = true;
                report->reason = "\"data\" chunk cut short: " + std::to_string(chunk.size) +
                                 " of " + std::to_string(chunk.declaredSize) + " bytes";
            }
        }
        position = chunk.offset + chunk.declaredSize;
        // A pad byte follows an odd size in well-made files, but not in every file: step over
        // it only where that lands on a tag and the position without it does not.
        if ((chunk.declaredSize & 1u) != 0 && !PrintableTag(image, position, end) &&
            PrintableTag(image, position + 1, end)) {
            ++position;
        }
    }
    return true;
}

} // namespace qorv
