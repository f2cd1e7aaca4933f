#include "foundation/QorvImage.h"

#include "foundation/LoadAhead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ConfigData.h"
#include "foundation/File.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "platform/GifDecoder.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

// Next number of a copy's folder; process-wide, as the temporary folder is.
unsigned NextFolderNumber() {
    static std::atomic<unsigned> counter(0);
    return ++counter;
}

const std::size_t FileHeaderSize = 14;
const std::size_t InfoHeaderSize = 40;
const std::uint32_t PixelsPerMetre = 2835; // 72 dots per inch

void PutU16(std::vector<char> &out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::vector<char> &out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 24-bit BMP: file header, BITMAPINFOHEADER, rows bottom-up in blue-green-red order, each
// padded to a multiple of 4 bytes.
// The BMP file's headers for `picture` (24 bits, bottom-up rows padded to 4 bytes).
std::vector<char> Bmp24Head(const platform::RgbPicture &picture, std::size_t stride) {
    const std::size_t imageSize = stride * static_cast<std::size_t>(picture.height);
    const std::size_t offset = FileHeaderSize + InfoHeaderSize;
    std::vector<char> out(offset, 0);
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out, 2, static_cast<std::uint32_t>(offset + imageSize));
    PutU32(out, 10, static_cast<std::uint32_t>(offset));
    PutU32(out, 14, static_cast<std::uint32_t>(InfoHeaderSize));
    PutU32(out, 18, static_cast<std::uint32_t>(picture.width));
    PutU32(out, 22, static_cast<std::uint32_t>(picture.height)); // positive: bottom-up
    PutU16(out, 26, 1);                                          // planes
    PutU16(out, 28, 24);                                         // bits per pixel
    PutU32(out, 30, 0);                                          // BI_RGB
    PutU32(out, 34, static_cast<std::uint32_t>(imageSize));
    PutU32(out, 38, PixelsPerMetre);
    PutU32(out, 42, PixelsPerMetre);
    return out;
}

// Writes `picture` as a 24-bit BMP through the engine's file stream, a band of rows at a time:
// the copy is never held whole, and a read ahead no longer wanted stops between bands (ECANCELED).
// 0, or the system's error code.
int WriteBmp24(const WSTRING &path, const platform::RgbPicture &picture) {
    const std::size_t stride = (static_cast<std::size_t>(picture.width) * 3 + 3) & ~std::size_t(3);
    const int kBandRows = 64;
    errno = 0;
    File out(path.c_str(), std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
    if (!out.is_open())
        return errno != 0 ? errno : EIO;
    const std::vector<char> head = Bmp24Head(picture, stride);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    std::vector<char> band(stride * kBandRows, 0);
    for (int first = 0; first < picture.height && out.good(); first += kBandRows) {
        if (LoadAhead::Cancelled())
            return ECANCELED;
        const int rows = std::min(kBandRows, picture.height - first);
        for (int i = 0; i < rows; ++i) {
            // The file's row first + i is the picture's row height - 1 - (first + i).
            const int y = picture.height - 1 - (first + i);
            const unsigned char *source =
                &picture.rgb[static_cast<std::size_t>(y) * picture.width * 3];
            char *row = &band[static_cast<std::size_t>(i) * stride];
            for (int x = 0; x < picture.width; ++x) {
                row[x * 3] = static_cast<char>(source[x * 3 + 2]);
                row[x * 3 + 1] = static_cast<char>(source[x * 3 + 1]);
                row[x * 3 + 2] = static_cast<char>(source[x * 3]);
            }
        }
        out.write(band.data(), static_cast<std::streamsize>(stride * rows));
    }
    out.close();
    if (out.fail())
        return errno != 0 ? errno : EIO;
    return 0;
}

// Why the copy could not be written, in words.
std::string CopyFailureWords(int error) {
    switch (error) {
    case ENOSPC:
        return "the disk is full";
    case EFBIG:
        return "the copy is larger than this process may write";
    case EDQUOT:
        return "the disk quota is used up";
    case EROFS:
        return "the temporary folder is on a read-only disk";
    case EACCES:
    case EPERM:
        return "the temporary folder may not be written";
    case ENOENT:
        return "there is no temporary folder";
    default:
        return std::string("the system says: ") + std::strerror(error);
    }
}

} // namespace

QorvImage::QorvImage() : m_config(nullptr) {
    QORV_TRY
    m_config = ConfigData::GetInstance();
    QORV_CATCH("QorvImage::QorvImage()")
}

QorvImage::~QorvImage() {
    // A destructor must not throw: a failure here is logged.
    try {
        Release();
    } catch (...) {
        Log(__FILE__, __LINE__)(1, "%s",
                                "The exception was generated in 'QorvImage::~QorvImage()'.");
    }
}

void QorvImage::Release() {
    QORV_TRY
    if (!m_bmpPathA.empty() && IsFileReadableA(m_bmpPathA.c_str()))
        RemoveFileA(m_bmpPathA.c_str());
    if (!m_bmpPathW.empty() && IsFileReadableW(m_bmpPathW.c_str()))
        RemoveFileW(m_bmpPathW.c_str());
    if (!m_folderA.empty())
        RemoveFolderTree(m_folderA.c_str());
    m_bmpPathA.clear();
    m_bmpPathW.clear();
    m_folderA.clear();
    QORV_CATCH("QorvImage::Release()")
}

const CHAR8 *QorvImage::SaveFileBmp(const CHAR8 *fileName) {
    QORV_TRY
    if (fileName == nullptr)
        return nullptr;
    if (HasExtensionA(fileName, ".bmp"))
        return fileName;
    Release();
    m_copyUnwritten = false;
    m_sourcePathA = fileName;
    CSTRING baseName;
    GetBaseNameA(fileName, baseName, false);
    const CSTRING temporary = m_config != nullptr ? m_config->GetTemporaryPathA() : CSTRING();
    // Each copy in a folder of its own, so that two pictures of one name never share a copy.
    const CSTRING folder = temporary.empty()
                               ? temporary
                               : temporary + "gif-" + std::to_string(NextFolderNumber()) + "/";
    m_bmpPathA = JoinNarrowPath(folder, baseName + ".bmp");
    m_sourcePathW = WideOfPath(m_sourcePathA);
    m_bmpPathW = WideOfPath(m_bmpPathA);

    platform::RgbPicture picture;
    const std::string system = platform::SystemPath(m_sourcePathW);
    // A read ahead that is no longer wanted ends within a row of the picture.
    const int loaded = platform::DecodeGifFirstFrame(system, picture, LoadAhead::CancelFlag());
    if (loaded == platform::GifCancelled) {
        m_bmpPathA.clear();
        m_bmpPathW.clear();
        return nullptr;
    }
    if (loaded != 0) {
        // In the words the other picture readers use.
        Log(__FILE__, __LINE__)(1, "Picture: The image is refused (%s). [%s]",
                                platform::GifRefusal(loaded, system).c_str(),
                                m_sourcePathA.c_str());
        m_bmpPathA.clear(); // nothing was made here, so Release must not remove that path
        m_bmpPathW.clear();
        return nullptr;
    }
    if (LoadAhead::Cancelled()) {
        // A copy made ahead of a line that is gone is not written.
        m_bmpPathA.clear();
        m_bmpPathW.clear();
        return nullptr;
    }
    // Never into the current folder: without a temporary folder there is no copy.
    if (!folder.empty() && CreateFolderChain(folder.c_str()))
        m_folderA = folder;
    const int saved = m_folderA.empty() ? ENOENT : WriteBmp24(m_bmpPathW, picture);
    if (saved == ECANCELED) {
        Release(); // a copy begun ahead of a line that is gone is not kept
        return nullptr;
    }
    if (saved != 0) {
        // Told by the user's own file and the cause: the copy's path and the system's code say
        // nothing to whoever wrote the script. The search then hands on the GIF itself, which
        // the picture readers decode as it is.
        Log(__FILE__, __LINE__)(3,
                                "Picture: The GIF picture's copy cannot be written in the "
                                "temporary folder (%s); the picture is read as it is. [%s]",
                                CopyFailureWords(saved).c_str(), m_sourcePathA.c_str());
        m_copyUnwritten = true;
        Release(); // no partial copy
        return nullptr;
    }
    return m_bmpPathA.c_str();
    QORV_CATCH("QorvImage::SaveFileBmp(const CHAR8* fileName)")
}

} // namespace qorv
