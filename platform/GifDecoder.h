#pragma once
// The first picture of a GIF file as plain 24-bit colour, decoded with giflib.
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace qorv {
namespace platform {

//! A picture as rows of 3-byte pixels (red, green, blue), top row first.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

//! Decodes frame 0 of the GIF file at `systemPath` (a UTF-8 system path) onto its logical
//! screen: the screen is filled with the background colour, the frame is placed at its offset
//! (cut at the screen's edges), each pixel takes its palette colour (the frame's own map before
//! the global one; transparency is not kept) and interlaced rows land in their right order.
//! Returns 0, or giflib's error code (D_GIF_ERR_...): a screen of more than MaxGifPixels
//! pixels gives D_GIF_ERR_DATA_TOO_BIG, an empty one D_GIF_ERR_NO_SCRN_DSCR, a file without a
//! frame D_GIF_ERR_NO_IMAG_DSCR, a frame without any colour map D_GIF_ERR_NO_COLOR_MAP.
//! Only the frame's rows that show on the screen are decoded (a frame may claim far more than
//! its screen): a frame whose shown rows take more than MaxGifPixels pixels to decode gives
//! GifFrameTooLarge before any is decoded. `cancelled` (when given) is looked at after each
//! row: once it is set the decode gives GifCancelled.
int DecodeGifFirstFrame(const std::string &systemPath, RgbPicture &picture,
                        const std::atomic<bool> *cancelled = nullptr);
//! The same for a GIF file's bytes in memory.
int DecodeGifFirstFrame(const unsigned char *data, std::size_t size, RgbPicture &picture,
                        const std::atomic<bool> *cancelled = nullptr);

//! DecodeGifFirstFrame's own codes, beside giflib's.
const int GifFrameTooLarge = -2;
const int GifCancelled = -1;

//! Why DecodeGifFirstFrame gave `error`, in a few words (giflib's text for its own codes).
std::string GifErrorText(int error);

//! Why DecodeGifFirstFrame gave `error` for the file at `systemPath`, in the words the other
//! picture readers use: "too large (WxH)" for a screen past MaxGifPixels, GifErrorText else.
std::string GifRefusal(int error, const std::string &systemPath);

//! The largest logical screen decoded (pixels), so a crafted header cannot claim gigabytes.
const long MaxGifPixels = 1L << 25;

} // namespace platform
} // namespace qorv
