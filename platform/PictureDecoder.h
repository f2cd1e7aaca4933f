#pragma once
// Pictures decoded from their bytes in memory: PNG through libpng, JPEG through libjpeg-turbo,
// BMP, TGA and GIF. Each decoder reads the header first and refuses a picture larger than the
// limits before it sets any pixel memory aside; damaged or cut data is refused, never guessed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {
namespace platform {

//! The largest side, and the most pixels in all, that any picture may have.
constexpr std::uint32_t kLargestPictureSide = 16384;
constexpr std::uint64_t kLargestPictureArea = 64ull * 1000 * 1000;

//! Whether a picture of this size may be decoded.
bool IsAcceptablePictureSize(std::uint32_t width, std::uint32_t height);

enum class PictureFormat { Unknown, Png, Jpeg, Bmp, Tga, Gif };

//! The format by the file's first bytes; TGA, which has no signature, by its footer or, when
//! `tgaName` (the file is named .tga), by default.
PictureFormat SniffPictureFormat(const unsigned char *data, std::size_t size, bool tgaName);

//! A decoded picture: 0xAARRGGBB pixels, rows top first.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> argb;
};

//! Each returns an empty text on success, else why the picture is refused in a few words
//! ("too large (40000x40000)", "cut short", ...); `picture` is then empty.
std::string DecodePng(const unsigned char *data, std::size_t size, Picture &picture);
std::string DecodeJpeg(const unsigned char *data, std::size_t size, Picture &picture);
std::string DecodeBmp(const unsigned char *data, std::size_t size, Picture &picture);
std::string DecodeTga(const unsigned char *data, std::size_t size, Picture &picture);
std::string DecodeGif(const unsigned char *data, std::size_t size, Picture &picture);
//! The decoder of the format; Unknown is refused.
std::string DecodePicture(PictureFormat format, const unsigned char *data, std::size_t size,
                          Picture &picture);

} // namespace platform
} // namespace qorv
