/*
 * Finds the width and height that a PNG, BMP or JPEG header states, without decoding pixels, and
 * tests such a size against fixed limits. The format is told by the first two bytes; PNG and BMP
 * keep the size at fixed offsets, while a JPEG is walked segment by segment. A true result from
 * ReadClaimedSize means only that numbers were found, so a caller has to put them through
 * IsAcceptableSize itself.
 */
#include "scene/ImageHeader.h"

#include <cstdlib>

#include <irrlicht.h>

namespace qorv {

namespace {

constexpr std::uint32_t kLargestSide = 16384;
// The area limit is the tighter one for large pictures: at a width of 16384 the height may be at
// most 3906.
constexpr std::uint64_t kLargestArea = 64ull * 1000 * 1000;

// A short read counts as a failure, so callers do not look at bytes that were not filled.
bool ReadAt(irr::io::IReadFile *file, long position, unsigned char *into, irr::s32 count) {
    return file->seek(position) && file->read(into, static_cast<irr::u32>(count)) == count;
}

std::uint32_t BigEndian16(const unsigned char *p) {
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

std::uint32_t BigEndian32(const unsigned char *p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Put together unsigned, because shifting a high top byte left by 24 would overflow a signed int;
// FF FF FF FF comes out as -1.
std::int32_t LittleEndian32(const unsigned char *p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[3]) << 24 |
                                     static_cast<std::uint32_t>(p[2]) << 16 |
                                     static_cast<std::uint32_t>(p[1]) << 8 | p[0]);
}

//! The first start-of-frame segment's size; markers are walked by their lengths.
bool ReadJpegSize(irr::io::IReadFile *file, std::uint32_t &width, std::uint32_t &height) {
    // Skips the two-byte start-of-image marker, which ReadClaimedSize has already matched.
    long position = 2;
    const long size = file->getSize();
    while (position + 4 <= size) {
        unsigned char marker[4];
        if (!ReadAt(file, position, marker, 4) || marker[0] != 0xFF) {
            return false;
        }
        const unsigned char code = marker[1];
        if (code == 0xFF) { // fill byte
            ++position;
            continue;
        }
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            position += 2; // markers without a length
            continue;
        }
        // 0xC4, 0xC8 and 0xCC lie in the same range but are not frame headers.
        const bool startOfFrame = code >= 0xC0 && code <= 0xCF && code != 0xC4 &&
                                  code != 0xC8 && code != 0xCC;
        if (startOfFrame) {
            unsigned char frame[5];
            if (!ReadAt(file, position + 4, frame, 5)) {
                return false;
            }
            // One byte of sample precision comes first, then the height before the width.
            height = BigEndian16(frame + 1);
            width = BigEndian16(frame + 3);
            return true;
        }
        if (code == 0xD9 || code == 0xDA) { // end of image, or scan data before any frame
            return false;
        }
        const std::uint32_t length = BigEndian16(marker + 2);
        // The length counts its own two bytes but not the marker's: a length of 16 moves on by 18.
        if (length < 2) {
            return false;
        }
        position += 2 + static_cast<long>(length);
    }
    return false;
}

} // namespace

bool ImageHeader::ReadClaimedSize(irr::io::IReadFile *file, std::uint32_t &width,
                                  std::uint32_t &height) {
    if (file == nullptr) {
        return false;
    }
    unsigned char head[26] = {};
    if (!ReadAt(file, 0, head, 2)) {
        return false;
    }
    if (head[0] == 0x89 && head[1] == 'P') {
        static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (!ReadAt(file, 0, head, 24)) {
            return false;
        }
        for (int i = 0; i < 8; ++i) {
            if (head[i] != kSignature[i]) {
                return false;
            }
        }
        // The signature takes 8 bytes, the first chunk's length and type 4 each, so the width
        // starts at 16.
        width = BigEndian32(head + 16);
        height = BigEndian32(head + 20);
        return true;
    }
    if (head[0] == 'B' && head[1] == 'M') {
        if (!ReadAt(file, 0, head, 26)) {
            return false;
        }
        // A negative height is a top-down picture.
        width = static_cast<std::uint32_t>(std::llabs(LittleEndian32(head + 18)));
        // llabs works in 64 bits, so even -2147483648 has a positive counterpart, which fits the
        // unsigned result.
        height = static_cast<std::uint32_t>(std::llabs(LittleEndian32(head + 22)));
        return true;
    }
    if (head[0] == 0xFF && head[1] == 0xD8) {
        return ReadJpegSize(file, width, height);
    }
    return false;
}

bool ImageHeader::IsAcceptableSize(std::uint32_t width, std::uint32_t height) {
    return width <= kLargestSide && height <= kLargestSide &&
           static_cast<std::uint64_t>(width) * height <= kLargestArea;
}

} // namespace qorv
