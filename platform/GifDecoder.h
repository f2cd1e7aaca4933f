#pragma once
// The first picture of a GIF file as plain 24-bit colour, decoded with giflib.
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
int DecodeGifFirstFrame(const std::string &systemPath, RgbPicture &picture);
//! The same for a GIF file's bytes in memory.
int DecodeGifFirstFrame(const unsigned char *data, std::size_t size, RgbPicture &picture);

//! Why DecodeGifFirstFrame gave `error` for the file at `systemPath`, in the words the other
//! picture readers use: "too large (WxH)" for a screen past MaxGifPixels, giflib's text else.
std::string GifRefusal(int error, const std::string &systemPath);

//! The largest logical screen decoded (pixels), so a crafted header cannot claim gigabytes.
const long MaxGifPixels = 1L << 25;

} // namespace platform
} // namespace qorv
