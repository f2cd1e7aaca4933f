/*
 * Writes and reads RIFF WAVE files through a C stream, one file per object at a time. For writing,
 * Open puts out headers whose lengths are still unknown (WriteHeader, then Rewind), Write appends
 * sample bytes and counts them, and Close goes back to fill in the lengths. With mode 1 the file
 * is measured first, then ReadHeader parses the format and Rewind finds the samples, which Read
 * hands out up to the end of the data chunk. The stored mode decides which half of Rewind and
 * Close runs.
 */
#include "sound/CWaveFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/OwnFile.h"
#include "platform/PathLayer.h"
#include "platform/ReadOpen.h"

namespace qorv {

namespace {

// The 32-bit RIFF length counts everything after its own 8 header bytes.
constexpr std::uint64_t kFormatLimit = 0xFFFFFFFFull + 8;
std::atomic<std::uint64_t> g_fileLimit{kFormatLimit};

constexpr std::uint32_t kRiff = RiffChunkWalker::FourCC('R', 'I', 'F', 'F');
constexpr std::uint32_t kWave = RiffChunkWalker::FourCC('W', 'A', 'V', 'E');
constexpr std::uint32_t kFmt = RiffChunkWalker::FourCC('f', 'm', 't', ' ');
constexpr std::uint32_t kFact = RiffChunkWalker::FourCC('f', 'a', 'c', 't');
constexpr std::uint32_t kData = RiffChunkWalker::FourCC('d', 'a', 't', 'a');

constexpr std::size_t kBufferBytes = 64 * 1024;

void PutLe16(std::uint8_t *p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t *p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::uint16_t Le16(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The bytes are widened to unsigned before the shift: a plain byte would be promoted to int, where
// a top byte of 0x80 or more shifted by 24 runs into the sign bit.
std::uint32_t Le32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

// Zero restores the format's own limit. The value holds for the whole process until it is set
// again, so a test that lowers it has to put it back.
void CWaveFile::SetFileLimitForTesting(std::uint64_t bytes) {
    g_fileLimit = bytes == 0 ? kFormatLimit : bytes;
}

CWaveFile::CWaveFile()
    : m_pFormat(nullptr), m_hFile(nullptr), m_DataSize(0), m_Mode(0), m_pResourceCopy(nullptr) {}

// A writing Close that fails before its fclose leaves the stream open, so CloseQuietly then lets
// it go; where fclose itself failed, the handle is already null and CloseQuietly does nothing.
CWaveFile::~CWaveFile() {
    if (m_hFile != nullptr && Close() != S_OK) {
        CloseQuietly();
    }
    std::free(m_pFormat);
}

void CWaveFile::CloseQuietly() {
    if (m_hFile != nullptr) {
        std::fclose(m_hFile);
        m_hFile = nullptr;
    }
}

// The returned function keeps the stream pointer by value and so must not be used after the file
// is closed. It seeks before it reads and thereby moves the stream's position, which is why Rewind
// seeks once more after its search. A short read counts as a failure.
RiffChunkWalker::ReadFunction CWaveFile::Reader() {
    std::FILE *file = m_hFile;
    return [file](std::uint64_t offset, void *out, std::uint64_t bytes) {
        return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
               std::fread(out, 1, bytes, file) == bytes;
    };
}

HRESULT CWaveFile::Open(const WCS16 *fileName, const WAVEFORMATEX *format, uINT32 mode) {
    m_Mode = mode;
    if (fileName == nullptr) {
        return E_INVALIDARG;
    }
    if (m_hFile != nullptr) {
        Close();
        CloseQuietly();
    }
    const std::string path = platform::SystemPath(std::wstring(fileName));
    if (mode != 1) {
        if (format == nullptr) {
            return E_INVALIDARG;
        }
        // The recording's name can be foreseen: what stands there (a link, another user's
        // file) is refused, not written through.
        m_hFile = path.empty() ? nullptr : platform::OpenOwnStream(path, m_LastError);
        if (m_hFile == nullptr) {
            return E_FAIL;
        }
        std::setvbuf(m_hFile, nullptr, _IOFBF, kBufferBytes);
        m_DataWritten = 0;
        HRESULT result = WriteHeader(format);
        if (result == S_OK) {
            result = Rewind();
        }
        if (result != S_OK) {
            m_LastError = std::strerror(errno);
            CloseQuietly();
        }
        return result;
    }

    std::free(m_pFormat);
    m_pFormat = nullptr;
    // Opened once, without waiting, and only as a regular file (a FIFO would hold the caller).
    platform::ReadRefusal refusal = platform::ReadRefusal::Missing;
    m_hFile = path.empty() ? nullptr : platform::OpenReadStdio(path, refusal);
    // No program here carries WAVE resources, so a name that is not a file ends the search.
    if (m_hFile == nullptr) {
        return E_FAIL;
    }
    std::setvbuf(m_hFile, nullptr, _IOFBF, kBufferBytes);
    if (std::fseek(m_hFile, 0, SEEK_END) != 0) {
        CloseQuietly();
        return E_FAIL;
    }
    const long size = std::ftell(m_hFile);
    m_FileSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    HRESULT result = ReadHeader();
    if (result == S_OK) {
        result = Rewind();
    }
    // The format may have been read before the data chunk turned out to be missing; it is freed
    // here so that GetFormat gives null after a failed open.
    if (result != S_OK) {
        CloseQuietly();
        std::free(m_pFormat);
        m_pFormat = nullptr;
        return result;
    }
    m_DataSize = static_cast<uINT32>(m_DataChunk.size);
    return S_OK;
}

HRESULT CWaveFile::ReadHeader() {
    if (m_hFile == nullptr) {
        return CO_E_NOTINITIALIZED;
    }
    std::free(m_pFormat);
    m_pFormat = nullptr;
    const RiffChunkWalker::ReadFunction read = Reader();
    RiffChunkWalker inside;
    if (!RiffChunkWalker::OpenForm(read, m_FileSize, kWave, inside)) {
        return E_FAIL;
    }
    // Offset and size describe the RIFF contents behind the 8 header bytes, so their sum is the
    // walker's end again; Rewind uses it as the limit of its search.
    m_RiffChunk.id = kRiff;
    m_RiffChunk.offset = 8;
    m_RiffChunk.size = inside.End() - 8;
    RiffChunk fmt;
    if (!inside.Find(kFmt, fmt) || fmt.size < 16) {
        return E_FAIL;
    }
    std::uint8_t bytes[18];
    if (!read(fmt.offset, bytes, 16)) {
        return E_FAIL;
    }
    const std::uint16_t tag = Le16(bytes);
    std::uint16_t extra = 0;
    // PCM is complete after 16 bytes. Other formats need the 2-byte count of extra bytes and the
    // extra bytes themselves: with a count of 22 the chunk must hold at least 40 bytes.
    if (tag != WAVE_FORMAT_PCM) {
        if (fmt.size < 18 || !read(fmt.offset + 16, bytes + 16, 2)) {
            return E_FAIL;
        }
        extra = Le16(bytes + 16);
        if (fmt.size < 18u + extra) {
            return E_FAIL;
        }
    }
    // One block holds the struct and the extra bytes directly behind it, where format + 1 points.
    // It comes from malloc, so it has to be released with std::free and not with delete.
    WAVEFORMATEX *format = static_cast<WAVEFORMATEX *>(std::malloc(sizeof(WAVEFORMATEX) + extra));
    if (format == nullptr) {
        return E_OUTOFMEMORY;
    }
    format->wFormatTag = tag;
    format->nChannels = Le16(bytes + 2);
    format->nSamplesPerSec = Le32(bytes + 4);
    format->nAvgBytesPerSec = Le32(bytes + 8);
    format->nBlockAlign = Le16(bytes + 12);
    format->wBitsPerSample = Le16(bytes + 14);
    format->cbSize = extra;
    if (extra > 0 && !read(fmt.offset + 18, format + 1, extra)) {
        std::free(format);
        return E_FAIL;
    }
    m_pFormat = format;
    return S_OK;
}

HRESULT CWaveFile::Rewind() {
    if (m_hFile == nullptr) {
        return CO_E_NOTINITIALIZED;
    }
    if (m_Mode == 1) {
        RiffChunkWalker inside(Reader(), 12, m_RiffChunk.offset + m_RiffChunk.size);
        RiffChunk data;
        if (!inside.Find(kData, data) ||
            std::fseek(m_hFile, static_cast<long>(data.offset), SEEK_SET) != 0) {
            return E_FAIL;
        }
        m_DataChunk = data;
        m_ReadPosition = 0;
        return S_OK;
    }
    std::uint8_t header[8];
    PutLe32(header, kData);
    PutLe32(header + 4, 0);
    m_DataChunk = RiffChunk();
    m_DataChunk.id = kData;
    // The header goes where the stream stands, so in writing mode this belongs once after
    // WriteHeader. For PCM, here is 48 and the samples start at 56.
    const long here = std::ftell(m_hFile);
    if (here < 0 || !WriteBytes(header, sizeof(header))) {
        return E_FAIL;
    }
    m_DataChunk.offset = static_cast<std::uint64_t>(here) + 8;
    m_DataWritten = 0;
    return S_OK;
}

HRESULT CWaveFile::WriteHeader(const WAVEFORMATEX *format) {
    if (m_hFile == nullptr) {
        return CO_E_NOTINITIALIZED;
    }
    if (format == nullptr) {
        return E_INVALIDARG;
    }
    const std::uint32_t fmtSize =
        format->wFormatTag == WAVE_FORMAT_PCM ? 16u : 18u + format->cbSize;
    std::uint8_t head[12 + 8 + 18];
    PutLe32(head, kRiff);
    PutLe32(head + 4, 0);
    PutLe32(head + 8, kWave);
    PutLe32(head + 12, kFmt);
    PutLe32(head + 16, fmtSize);
    std::uint8_t *f = head + 20;
    PutLe16(f, format->wFormatTag);
    PutLe16(f + 2, format->nChannels);
    PutLe32(f + 4, format->nSamplesPerSec);
    PutLe32(f + 8, format->nAvgBytesPerSec);
    PutLe16(f + 12, format->nBlockAlign);
    PutLe16(f + 14, format->wBitsPerSample);
    PutLe16(f + 16, format->cbSize);
    // The count at f + 16 is put into the array for PCM too but not written: 12 + 8 + 16 = 36
    // bytes go out, and 38 for the other formats.
    const std::size_t fixed = format->wFormatTag == WAVE_FORMAT_PCM ? 36 : 38;
    if (!WriteBytes(head, fixed)) {
        return E_FAIL;
    }
    if (format->wFormatTag != WAVE_FORMAT_PCM && format->cbSize > 0 &&
        !WriteBytes(format + 1, format->cbSize)) {
        return E_FAIL;
    }
    if ((fmtSize & 1u) != 0) {
        const std::uint8_t pad = 0;
        if (!WriteBytes(&pad, 1)) {
            return E_FAIL;
        }
    }
    m_RiffChunk = RiffChunk();
    m_RiffChunk.id = kRiff;
    m_RiffChunk.offset = 8;
    std::uint8_t fact[12];
    PutLe32(fact, kFact);
    PutLe32(fact + 4, 4);
    PutLe32(fact + 8, 0xFFFFFFFFu);
    const long here = std::ftell(m_hFile);
    if (here < 0 || !WriteBytes(fact, sizeof(fact))) {
        return E_FAIL;
    }
    m_FactOffset = static_cast<std::uint64_t>(here) + 8;
    return S_OK;
}

bool CWaveFile::WriteBytes(const void *data, std::size_t bytes) {
    return bytes == 0 || std::fwrite(data, 1, bytes, m_hFile) == bytes;
}

bool CWaveFile::WriteAt(std::uint64_t offset, std::uint32_t value) {
    std::uint8_t bytes[4];
    PutLe32(bytes, value);
    return std::fseek(m_hFile, static_cast<long>(offset), SEEK_SET) == 0 &&
           WriteBytes(bytes, sizeof(bytes));
}

HRESULT CWaveFile::Write(uINT32 sizeToWrite, const uCHAR8 *data, uINT32 *sizeWritten) {
    if (m_hFile == nullptr) {
        return CO_E_NOTINITIALIZED;
    }
    if (data == nullptr || sizeWritten == nullptr) {
        return E_INVALIDARG;
    }
    *sizeWritten = 0;
    if (m_Mode == 1) {
        return E_FAIL;
    }
    // The lengths are 32-bit: refuse bytes that would carry the file past what they describe.
    const std::uint64_t after = m_DataWritten + sizeToWrite;
    // The pad byte that Close may add is counted in advance. With a limit of 100 and samples from
    // offset 56, 43 bytes come to 56 + 43 + 1 = 100 and fit, while 45 come to 102 and are refused
    // before a byte is written.
    if (m_DataChunk.offset + after + (after & 1u) > g_fileLimit.load()) {
        m_LastError = "the recording would pass the 4 GiB a WAVE file can hold";
        return E_FAIL;
    }
    const std::size_t written = std::fwrite(data, 1, sizeToWrite, m_hFile);
    m_DataWritten += written;
    *sizeWritten = static_cast<uINT32>(written);
    if (written != sizeToWrite) {
        m_LastError = std::strerror(errno);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CWaveFile::Read(uINT32 sizeToRead, uCHAR8 *data, uINT32 *sizeRead) {
    if (m_hFile == nullptr) {
        return CO_E_NOTINITIALIZED;
    }
    if (data == nullptr || sizeRead == nullptr) {
        return E_INVALIDARG;
    }
    *sizeRead = 0;
    if (m_Mode != 1) {
        return E_FAIL;
    }
    const std::uint64_t left = m_DataChunk.size - m_ReadPosition;
    // A request beyond the end is cut and is no error: with 100 bytes left, asking for 300 gives
    // 100 and S_OK, and the next call gives 0 and S_OK. E_FAIL here means that the stream gave
    // fewer bytes than the chunk still has.
    const std::size_t want = static_cast<std::size_t>(sizeToRead < left ? sizeToRead : left);
    const std::size_t got = std::fread(data, 1, want, m_hFile);
    m_ReadPosition += got;
    *sizeRead = static_cast<uINT32>(got);
    return got == want ? S_OK : E_FAIL;
}

HRESULT CWaveFile::Close() {
    if (m_hFile == nullptr) {
        return CO_E_NOTINITIALIZED;
    }
    if (m_Mode == 1) {
        CloseQuietly();
        std::free(m_pResourceCopy);
        m_pResourceCopy = nullptr;
        return S_OK;
    }
    if ((m_DataWritten & 1u) != 0) {
        const std::uint8_t pad = 0;
        if (std::fseek(m_hFile, 0, SEEK_END) != 0 || !WriteBytes(&pad, 1)) {
            m_LastError = std::strerror(errno);
            return E_FAIL;
        }
    }
    // For PCM with 1001 sample bytes from offset 56, end is 56 + 1001 + 1 = 1058: the data length
    // becomes 1001 without the pad, and the RIFF length 1050 with it.
    const std::uint64_t end = m_DataChunk.offset + m_DataWritten + (m_DataWritten & 1u);
    if (!WriteAt(m_DataChunk.offset - 4, static_cast<std::uint32_t>(m_DataWritten)) ||
        !WriteAt(4, static_cast<std::uint32_t>(end - 8)) || !WriteAt(m_FactOffset, 0) ||
        std::fflush(m_hFile) != 0) {
        m_LastError = std::strerror(errno);
        return E_FAIL;
    }
    // The stream is gone after fclose even when it reports an error, so the handle is cleared
    // before the result is looked at.
    const int closed = std::fclose(m_hFile);
    m_hFile = nullptr;
    if (closed != 0) {
        m_LastError = std::strerror(errno);
        return E_FAIL;
    }
    return S_OK;
}

} // namespace qorv
