#pragma once
// Pictures decoded from their bytes in memory: PNG through libpng, JPEG through libjpeg-turbo,
// BMP, TGA and GIF. Each decoder reads the header first and refuses a picture larger than the
// limits before it sets any pixel memory aside; damaged or cut data is refused, never guessed.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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

//! The size the head of a picture file (its first bytes, `size` of them) tells, without
//! decoding it: a few bytes may claim a large picture. False when the bytes are no picture's
//! head or end before they tell (a JPEG's frame may come after its metadata).
bool PictureSizeOf(const unsigned char *data, std::size_t size, bool tgaName, std::uint32_t &width,
                   std::uint32_t &height);

//! The pixels of a picture in one block set aside with `new unsigned char[]`, so that the
//! block can be handed on whole (to an image that takes it over) instead of being copied.
class PixelBuffer {
public:
    //! Sets `count` pixels aside, all 0 when `cleared`, else left as they come (for decoders
    //! that write every pixel); what was held before goes.
    void assign(std::size_t count, bool cleared);
    void clear();
    std::size_t size() const { return count_; }
    std::size_t capacity() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::uint32_t *data() { return reinterpret_cast<std::uint32_t *>(bytes_.get()); }
    const std::uint32_t *data() const {
        return reinterpret_cast<const std::uint32_t *>(bytes_.get());
    }
    std::uint32_t *begin() { return data(); }
    std::uint32_t *end() { return data() + count_; }
    std::uint32_t &operator[](std::size_t i) { return data()[i]; }
    const std::uint32_t &operator[](std::size_t i) const { return data()[i]; }
    //! Gives the block up: `size() * 4` bytes from `new unsigned char[]`, to be freed with
    //! `delete[]`; the buffer is empty afterwards.
    unsigned char *release();

private:
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t count_ = 0;
};

//! A decoded picture: 0xAARRGGBB pixels, rows top first.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelBuffer argb;
};

//! Each returns an empty text on success, else why the picture is refused in a few words
//! ("too large (40000x40000)", "cut short", ...); `picture` is then empty. The PNG and JPEG
//! decoders look at `cancelled` (when given) after each row and give up with "cancelled" once
//! it is set: a reader that is no longer wanted ends within a row. So do the BMP and GIF ones.
std::string DecodePng(const unsigned char *data, std::size_t size, Picture &picture);
std::string DecodePng(const unsigned char *data, std::size_t size, Picture &picture,
                      const std::atomic<bool> *cancelled);
std::string DecodeJpeg(const unsigned char *data, std::size_t size, Picture &picture);
std::string DecodeJpeg(const unsigned char *data, std::size_t size, Picture &picture,
                       const std::atomic<bool> *cancelled);
std::string DecodeBmp(const unsigned char *data, std::size_t size, Picture &picture);
std::string DecodeBmp(const unsigned char *data, std::size_t size, Picture &picture,
                      const std::atomic<bool> *cancelled);
std::string DecodeTga(const unsigned char *data, std::size_t size, Picture &picture);
std::string DecodeGif(const unsigned char *data, std::size_t size, Picture &picture);
std::string DecodeGif(const unsigned char *data, std::size_t size, Picture &picture,
                      const std::atomic<bool> *cancelled);
//! The decoder of the format; Unknown is refused.
std::string DecodePicture(PictureFormat format, const unsigned char *data, std::size_t size,
                          Picture &picture, const std::atomic<bool> *cancelled = nullptr);

} // namespace platform
} // namespace qorv
