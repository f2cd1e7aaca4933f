#include "platform/GifDecoder.h"

#include <gif_lib.h>

#include "platform/ReadOpen.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace qorv {
namespace platform {

namespace {

// Closes the decoder on every way out.
class GifHandle {
public:
    explicit GifHandle(GifFileType *gif) : m_gif(gif) {}
    ~GifHandle() {
        if (m_gif != nullptr) {
            int error = 0;
            DGifCloseFile(m_gif, &error);
        }
    }
    GifHandle(const GifHandle &) = delete;
    GifHandle &operator=(const GifHandle &) = delete;
    GifFileType *get() const { return m_gif; }

private:
    GifFileType *m_gif;
};

// giflib's code for a failed call (it sets one; a read failure if it did not).
int Failed(const GifFileType *gif) {
    return gif->Error != 0 ? gif->Error : D_GIF_ERR_READ_FAILED;
}

void PutColour(const ColorMapObject *map, int index, unsigned char *pixel) {
    if (map != nullptr && index >= 0 && index < map->ColorCount) {
        pixel[0] = map->Colors[index].Red;
        pixel[1] = map->Colors[index].Green;
        pixel[2] = map->Colors[index].Blue;
    } else {
        pixel[0] = pixel[1] = pixel[2] = 0; // outside the palette: black
    }
}

// Row of the frame for the n-th row stored in the file.
int FrameRow(int stored, int height, bool interlaced) {
    if (!interlaced)
        return stored;
    static const int start[4] = {0, 4, 2, 1};
    static const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows =
            start[pass] < height ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (stored < rows)
            return start[pass] + stored * step[pass];
        stored -= rows;
    }
    return -1;
}

// Skips one extension block and its sub-blocks.
int SkipExtension(GifFileType *gif) {
    int code = 0;
    GifByteType *block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return Failed(gif);
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return Failed(gif);
    }
    return 0;
}

// Paints the frame whose descriptor was just read onto the screen.
int PaintFrame(GifFileType *gif, RgbPicture &picture) {
    const GifImageDesc &desc = gif->Image;
    const ColorMapObject *map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr)
        return D_GIF_ERR_NO_COLOR_MAP;
    if (desc.Width <= 0 || desc.Height <= 0)
        return 0;
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    for (int stored = 0; stored < desc.Height; ++stored) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
            return Failed(gif);
        const int y = desc.Top + FrameRow(stored, desc.Height, desc.Interlace);
        if (y < 0 || y >= picture.height)
            continue;
        for (int x = 0; x < desc.Width; ++x) {
            const int sx = desc.Left + x;
            if (sx < 0 || sx >= picture.width)
                continue;
            PutColour(map, line[x],
                      &picture.rgb[(static_cast<size_t>(y) * picture.width + sx) * 3]);
        }
    }
    return 0;
}

// Decodes the first frame of an opened file onto its screen.
int DecodeOpened(GifFileType *gif, RgbPicture &picture) {
    if (gif->SWidth <= 0 || gif->SHeight <= 0)
        return D_GIF_ERR_NO_SCRN_DSCR;
    if (static_cast<long>(gif->SWidth) * gif->SHeight > MaxGifPixels)
        return D_GIF_ERR_DATA_TOO_BIG;

    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return Failed(gif);
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return Failed(gif);
            // The screen only once a frame is there to paint: a few bytes claiming a large
            // screen and holding no frame must not cost the filling of it.
            RgbPicture screen;
            screen.width = gif->SWidth;
            screen.height = gif->SHeight;
            screen.rgb.resize(static_cast<size_t>(screen.width) * screen.height * 3);
            unsigned char background[3];
            PutColour(gif->SColorMap, gif->SBackGroundColor, background);
            for (size_t i = 0; i < screen.rgb.size(); i += 3) {
                screen.rgb[i] = background[0];
                screen.rgb[i + 1] = background[1];
                screen.rgb[i + 2] = background[2];
            }
            const int result = PaintFrame(gif, screen);
            if (result == 0)
                picture = std::move(screen);
            return result;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            const int result = SkipExtension(gif);
            if (result != 0)
                return result;
            continue;
        }
        if (record == TERMINATE_RECORD_TYPE)
            return D_GIF_ERR_NO_IMAG_DSCR;
        return D_GIF_ERR_WRONG_RECORD;
    }
}

// Hands giflib the bytes of a buffer.
struct MemorySource {
    const unsigned char *data;
    std::size_t size;
    std::size_t at;
};

int ReadMemory(GifFileType *gif, GifByteType *into, int count) {
    MemorySource *source = static_cast<MemorySource *>(gif->UserData);
    if (count <= 0)
        return 0;
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(count), source->size - source->at);
    std::memcpy(into, source->data + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

} // namespace

int DecodeGifFirstFrame(const std::string &systemPath, RgbPicture &picture) {
    picture = RgbPicture();
    int error = 0;
    // giflib takes the descriptor and closes it with the handle.
    ReadRefusal refusal = ReadRefusal::Missing;
    const int fd = OpenForReading(systemPath, refusal);
    if (fd < 0)
        return D_GIF_ERR_OPEN_FAILED;
    GifHandle handle(DGifOpenFileHandle(fd, &error));
    if (handle.get() == nullptr)
        return error != 0 ? error : D_GIF_ERR_OPEN_FAILED;
    return DecodeOpened(handle.get(), picture);
}

int DecodeGifFirstFrame(const unsigned char *data, std::size_t size, RgbPicture &picture) {
    picture = RgbPicture();
    MemorySource source{data, size, 0};
    int error = 0;
    GifHandle handle(DGifOpen(&source, ReadMemory, &error));
    if (handle.get() == nullptr)
        return error != 0 ? error : D_GIF_ERR_OPEN_FAILED;
    return DecodeOpened(handle.get(), picture);
}

std::string GifRefusal(int error, const std::string &systemPath) {
    if (error == D_GIF_ERR_DATA_TOO_BIG) {
        unsigned char head[10] = {};
        std::ifstream in;
        if (OpenReadStream(in, systemPath, std::ios::binary) &&
            in.read(reinterpret_cast<char *>(head), sizeof head)) {
            const long width = head[6] | head[7] << 8, height = head[8] | head[9] << 8;
            if (width * height > MaxGifPixels)
                return "too large (" + std::to_string(width) + "x" + std::to_string(height) + ")";
        }
    }
    const char *text = GifErrorString(error);
    return text != nullptr ? text : "damaged data";
}

} // namespace platform
} // namespace qorv
