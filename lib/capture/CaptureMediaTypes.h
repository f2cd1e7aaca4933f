/*
 * Defines the records that describe uncompressed sound and pictures, laid out like their Windows
 * namesakes. A WM_MEDIA_TYPE names its kind by GUIDs and points to a separate format block; for
 * FORMAT_VideoInfo that block is a VIDEOINFOHEADER with a BITMAPINFOHEADER inside. The size checks
 * guard the layout of these two against changed or reordered members.
 */
#pragma once
// The media-type records the capture publishes: the PCM input of the sound capture and the
// 24-bit bottom-up picture of the frame writer, with their type identifiers.
#include <cstdint>

#include "sound/SoundTypes.h"

namespace qorv {

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

inline bool operator==(const GUID &a, const GUID &b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}
inline bool operator!=(const GUID &a, const GUID &b) {
    return !(a == b);
}

extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIASUBTYPE_PCM;
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID FORMAT_WaveFormatEx;
extern const GUID FORMAT_VideoInfo;

struct RECT {
    std::int32_t left, top, right, bottom;
};

struct BITMAPINFOHEADER {
    std::uint32_t biSize;
    std::int32_t biWidth;
    // A positive height means that the bottom row comes first.
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    // Rows are padded to 4 bytes: 320 x 240 at 24 bits has rows of 960 bytes, 230400 in total.
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "a bitmap header is 40 bytes");

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    std::uint32_t dwBitRate;
    std::uint32_t dwBitErrorRate;
    // In units of 100 ns: 333333 is about 30 fps.
    std::int64_t AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
// 16 + 16 + 4 + 4 + 8 + 40; the 64-bit member lies at offset 40 and needs no padding.
static_assert(sizeof(VIDEOINFOHEADER) == 88, "a video format record is 88 bytes");

constexpr std::uint32_t BI_RGB = 0;

struct WM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    bool bFixedSizeSamples;
    bool bTemporalCompression;
    std::uint32_t lSampleSize;
    GUID formattype;
    void *pUnk;
    std::uint32_t cbFormat;
    // Holds cbFormat bytes, to be read as formattype says. Copying the record copies only this
    // pointer, and the record does not free the block.
    std::uint8_t *pbFormat;
};

} // namespace qorv
