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
bool PrintableTag(const RiffChunkWalker::ReadFunction &read, std::uint64_t at, std::uint64_t end) {
    uCHAR8 tag[4];
    if (at > end || end - at < 4 || !read(at, tag, sizeof tag)) {
        return false;
    }
    for (uCHAR8 c : tag) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

const std::uint32_t kMostChunks = 10000;

// The format tags: PCM, G.711's two companded codings (played expanded to 16-bit PCM), and the
// one that names its format in a subformat (a PCM subformat is PCM). Anything else is samples
// of another kind, which played as PCM would be noise.
const std::uint16_t kTagPcm = 1;
const std::uint16_t kTagALaw = 6;
const std::uint16_t kTagMuLaw = 7;
const std::uint16_t kTagExtensible = 0xFFFE;
const std::uint32_t kCompandedBits = 8;

// What a tag that is not played is, for the line that tells it.
std::string TagName(std::uint16_t tag) {
    switch (tag) {
    case 3:
        return "floating-point samples (format tag 3)";
    case 6:
        return "A-law samples (format tag 6)";
    case 7:
        return "mu-law samples (format tag 7)";
    default:
        break;
    }
    return "samples of format tag " + std::to_string(tag);
}

// The most samples a second a WAVE of any kind is made at, and the sizes a PCM sample can have
// (whole bytes; which of them the device plays is the device's to tell).
const std::uint32_t kMostRate = 768000;

bool PossibleBits(std::uint32_t bits) {
    return bits % 8 == 0;
}

void Refuse(WaveData::Report *report, const std::string &reason) {
    if (report != nullptr) {
        report->reason = reason;
    }
}

} // namespace

bool WaveData::Read(const uCHAR8 *image, std::uint64_t length, const uCHAR8 *&pcm, uINT32 &pcmSize,
                    uINT32 &freq, uINT32 &bits, uINT32 &channels, Report *report,
                    platform::G711::Coding *coding) {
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
    Layout layout;
    if (!Locate(read, length, layout, report)) {
        return false;
    }
    if (coding == nullptr && layout.coding != platform::G711::Coding::kLinear) {
        // The caller takes the samples as they lie: only PCM is that.
        Refuse(report, "mu-law or A-law samples where only PCM is taken");
        return false;
    }
    if (coding != nullptr) {
        *coding = layout.coding;
    }
    channels = layout.channels;
    freq = layout.freq;
    bits = layout.bits;
    pcm = image + layout.dataOffset;
    pcmSize = layout.dataSize;
    return true;
}

bool WaveData::Locate(const RiffChunkWalker::ReadFunction &read, std::uint64_t length,
                      Layout &layout, Report *report) {
    RiffChunkWalker form;
    if (!RiffChunkWalker::OpenForm(read, length, RiffChunkWalker::FourCC('W', 'A', 'V', 'E'),
                                   form)) {
        Refuse(report, "no RIFF WAVE header");
        return false;
    }
    // The walk ends at the RIFF end or the image end, whichever comes first. The outputs are
    // written only once the whole walk holds: a refused image leaves them as they were.
    const std::uint64_t end = form.End();
    std::uint64_t position = form.Begin();
    bool haveFormat = false;
    bool haveData = false;
    Layout found;
    Report told;
    for (std::uint32_t chunks = 0;; ++chunks) {
        // A WAVE has a handful of chunks; a walk of millions would hold its reader for seconds.
        if (chunks == kMostChunks) {
            Refuse(report, "more than " + std::to_string(kMostChunks) + " chunks");
            return false;
        }
        RiffChunkWalker step(read, position, end);
        RiffChunk chunk;
        if (!step.Next(chunk)) {
            break; // the end, or a chunk header cut short
        }
        if (chunk.id == RiffChunkWalker::FourCC('f', 'm', 't', ' ')) {
            if (chunk.declaredSize < 16) {
                Refuse(report, "\"fmt \" chunk under 16 bytes");
                return false;
            }
            if (chunk.size < chunk.declaredSize) {
                // A length past the end would also hide every chunk after it.
                Refuse(report, ("\"fmt \" chunk claims " + std::to_string(chunk.declaredSize) +
                                " bytes; " + std::to_string(chunk.size) + " follow"));
                return false;
            }
            uCHAR8 body[16];
            if (!read(chunk.offset, body, sizeof body)) {
                Refuse(report, "\"fmt \" chunk cannot be read");
                return false;
            }
            std::uint16_t tag = Le16(body);
            if (tag == kTagExtensible) {
                // The subformat's first two bytes are the tag it stands for.
                uCHAR8 sub[2];
                tag = chunk.size >= 26 && read(chunk.offset + 24, sub, sizeof sub) ? Le16(sub)
                                                                                   : kTagExtensible;
            }
            if (tag != kTagPcm && tag != kTagMuLaw && tag != kTagALaw) {
                Refuse(report, TagName(tag) + ": only PCM, mu-law and A-law are played");
                return false;
            }
            found.channels = Le16(body + 2);
            found.freq = Le32(body + 4);
            found.bits = Le16(body + 14);
            found.coding = tag == kTagMuLaw  ? platform::G711::Coding::kMuLaw
                           : tag == kTagALaw ? platform::G711::Coding::kALaw
                                             : platform::G711::Coding::kLinear;
            if (found.coding != platform::G711::Coding::kLinear) {
                // A companded sample is a byte; it plays as 16-bit PCM.
                if (found.bits != kCompandedBits) {
                    Refuse(report, (TagName(tag) + " of " + std::to_string(found.bits) +
                                    " bits: such samples are 8 bits"));
                    return false;
                }
                found.bits = 16;
            }
            haveFormat = true;
        } else if (chunk.id == RiffChunkWalker::FourCC('d', 'a', 't', 'a')) {
            found.dataOffset = chunk.offset;
            found.dataSize = static_cast<uINT32>(chunk.size);
            haveData = true;
            told = Report();
            if (chunk.size < chunk.declaredSize) {
                told.shortened = true;
                told.reason = "\"data\" chunk cut short: " + std::to_string(chunk.size) + " of " +
                              std::to_string(chunk.declaredSize) + " bytes";
            }
        }
        position = chunk.offset + chunk.declaredSize;
        // A pad byte follows an odd size in well-made files, but not in every file: step over
        // it only where that lands on a tag and the position without it does not.
        if ((chunk.declaredSize & 1u) != 0 && !PrintableTag(read, position, end) &&
            PrintableTag(read, position + 1, end)) {
            ++position;
        }
    }
    if (!haveFormat) {
        Refuse(report, "no \"fmt \" chunk");
        return false;
    }
    if (found.channels == 0 || found.freq == 0 || found.bits == 0) {
        Refuse(report,
               ("\"fmt \" chunk names " + std::to_string(found.channels) + " channels, " +
                std::to_string(found.freq) + " Hz, " + std::to_string(found.bits) + " bits"));
        return false;
    }
    if (found.freq > kMostRate || !PossibleBits(found.bits)) {
        Refuse(report,
               ("\"fmt \" chunk names " + std::to_string(found.freq) + " Hz, " +
                std::to_string(found.bits) + " bits a sample: no sound is made so (at most " +
                std::to_string(kMostRate) + " Hz; a whole number of bytes a sample)"));
        return false;
    }
    if (!haveData) {
        Refuse(report, "no \"data\" chunk");
        return false;
    }
    layout = found;
    if (report != nullptr) {
        *report = told;
    }
    return true;
}

} // namespace qorv
