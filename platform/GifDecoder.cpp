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

// Interlaced rows are stored by pass: every 8th from row 0, every 8th from row 4, every 4th
// from row 2, every 2nd from row 1.
const int kPassStart[4] = {0, 4, 2, 1};
const int kPassStep[4] = {8, 8, 4, 2};

int RowsInPass(int pass, int height) {
    return kPassStart[pass] < height
               ? (height - kPassStart[pass] + kPassStep[pass] - 1) / kPassStep[pass]
               : 0;
}

// Row of the frame for the n-th row stored in the file.
int FrameRow(int stored, int height, bool interlaced) {
    if (!interlaced)
        return stored;
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = RowsInPass(pass, height);
        if (stored < rows)
            return kPassStart[pass] + stored * kPassStep[pass];
        stored -= rows;
    }
    return -1;
}

// Where frame row `row` is stored in the file (FrameRow's inverse).
long StoredRow(int row, int height, bool interlaced) {
    if (!interlaced)
        return row;
    long before = 0;
    for (int pass = 0; pass < 4; ++pass) {
        if (row >= kPassStart[pass] && (row - kPassStart[pass]) % kPassStep[pass] == 0)
            return before + (row - kPassStart[pass]) / kPassStep[pass];
        before += RowsInPass(pass, height);
    }
    return -1;
}

// How many stored rows must be decoded for every row of the frame that shows on a screen of
// `screenHeight` rows: those below the screen (and, interlaced, stored after the last that
// shows) are never decoded.
long RowsToDecode(const GifImageDesc &desc, int screenWidth, int screenHeight) {
    if (desc.Left >= screenWidth || desc.Top >= screenHeight)
        return 0;
    const int shown = std::min(desc.Height, screenHeight - desc.Top);
    long last = -1;
    for (int row = 0; row < shown; ++row)
        last = std::max(last, StoredRow(row, desc.Height, desc.Interlace));
    return last + 1;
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

// Whether the frame whose descriptor was just read may be decoded: what its shown rows take is
// bounded as the screen is, whatever the frame claims.
int CheckFrame(const GifFileType *gif) {
    const GifImageDesc &desc = gif->Image;
    if (desc.ColorMap == nullptr && gif->SColorMap == nullptr)
        return D_GIF_ERR_NO_COLOR_MAP;
    if (desc.Width <= 0 || desc.Height <= 0)
        return 0;
    if (RowsToDecode(desc, gif->SWidth, gif->SHeight) * desc.Width > MaxGifPixels)
        return GifFrameTooLarge;
    return 0;
}

// Paints the frame whose descriptor was just read (and checked) onto the screen.
int PaintFrame(GifFileType *gif, RgbPicture &picture, const std::atomic<bool> *cancelled) {
    const GifImageDesc &desc = gif->Image;
    const ColorMapObject *map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (desc.Width <= 0 || desc.Height <= 0)
        return 0;
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    const long rows = RowsToDecode(desc, picture.width, picture.height);
    for (int stored = 0; stored < rows; ++stored) {
        if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed))
            return GifCancelled;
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
int DecodeOpened(GifFileType *gif, RgbPicture &picture, const std::atomic<bool> *cancelled) {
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
            const int checked = CheckFrame(gif);
            if (checked != 0)
                return checked;
            // The screen only once a frame is there to paint: a few bytes claiming a large
            // screen and holding no frame must not cost the filling of it.
            RgbPicture screen;
            screen.width = gif->SWidth;
            screen.height = gif->SHeight;
            unsigned char background[3];
            PutColour(gif->SColorMap, gif->SBackGroundColor, background);
            std::vector<unsigned char> row(static_cast<size_t>(screen.width) * 3);
            for (size_t i = 0; i < row.size(); i += 3)
                std::memcpy(&row[i], background, 3);
            // Filled a row at a time: the pages of a large screen take a while to come.
            screen.rgb.reserve(row.size() * static_cast<size_t>(screen.height));
            for (int y = 0; y < screen.height; ++y) {
                if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed))
                    return GifCancelled;
                screen.rgb.insert(screen.rgb.end(), row.begin(), row.end());
            }
            const int result = PaintFrame(gif, screen, cancelled);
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

int DecodeGifFirstFrame(const std::string &systemPath, RgbPicture &picture,
                        const std::atomic<bool> *cancelled) {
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
    return DecodeOpened(handle.get(), picture, cancelled);
}

int DecodeGifFirstFrame(const unsigned char *data, std::size_t size, RgbPicture &picture,
                        const std::atomic<bool> *cancelled) {
    picture = RgbPicture();
    MemorySource source{data, size, 0};
    int error = 0;
    GifHandle handle(DGifOpen(&source, ReadMemory, &error));
    if (handle.get() == nullptr)
        return error != 0 ? error : D_GIF_ERR_OPEN_FAILED;
    return DecodeOpened(handle.get(), picture, cancelled);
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
    return GifErrorText(error);
}

std::string GifErrorText(int error) {
    if (error == GifCancelled)
        return "cancelled";
    if (error == GifFrameTooLarge)
        return "a frame too large for its screen";
    const char *text = GifErrorString(error);
    return text != nullptr ? text : "damaged data";
}

} // namespace platform
} // namespace qorv
