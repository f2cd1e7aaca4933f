/*
 * Opens a recorded WAV file through CWaveFile and hands out its sound in whole sample blocks,
 * counting in blocks rather than bytes. Open checks and copies the format and works out the
 * length; Read then clips each request to what is left and moves the position on, so it needs a
 * successful Open first. Release drops the file and the format, and both Open and the destructor
 * go through it. Failures of the underlying file are kept in m_ErrorText and logged.
 */
#include "capture/CWAVFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "sound/CWaveFile.h"
#include "foundation/Log.h"
#include "foundation/SysRuntime.h"
#include "platform/CodePage.h"

namespace qorv {

namespace {

// Milliseconds, shared by all CWAVFile objects; atomic because it may be changed while another
// thread is in Open.
std::atomic<std::uint32_t> g_retryDelay{5000};

HRESULT OpenOnce(CWaveFile &file, const WCS16 *path, int &error) {
    // Cleared first, so that an EBUSY left by some earlier call cannot cause a needless wait.
    errno = 0;
    const HRESULT result = file.Open(path, nullptr, 1);
    // Taken at once, before the formatting and logging in Open can change errno.
    error = errno;
    return result;
}

} // namespace

void CWAVFile::SetRetryDelayForTesting(std::uint32_t milliseconds) {
    g_retryDelay = milliseconds;
}

CWAVFile::CWAVFile()
    : m_pFile(nullptr), m_pFormat(nullptr), m_ByteRate(0), m_BlockAlign(0), m_Start(0), m_Length(0),
      m_Position(0), m_ErrorText() {}

CWAVFile::~CWAVFile() {
    Release();
}

HRESULT CWAVFile::Open(const WCS16 *path) {
    // Tested before Release, so a null path leaves a file opened earlier as it is.
    if (path == nullptr) {
        return S_OK;
    }
    Release();
    std::string shown;
    platform::CodePage::FromWide(platform::CodePage::kUtf8, path, std::wcslen(path), shown);
    // Held in a local until the format has passed its checks. The failing paths delete it, and
    // m_pFile stays null, so IsOpen is false after a failed Open.
    CWaveFile *file = new CWaveFile;
    int error = 0;
    HRESULT result = OpenOnce(*file, path, error);
    if (Failed(result)) {
        SysFormatSafeA(m_ErrorText, sizeof m_ErrorText, SYS_TRUNCATE,
                       "CWAVFile::Open(%s) failed.(0x%08X)", shown.c_str(),
                       static_cast<unsigned int>(result));
        Log(__FILE__, __LINE__)(1, "%s", m_ErrorText);
        // Only a file another process still holds is worth a second attempt.
        if (error == EBUSY || error == ETXTBSY) {
            // Blocks the calling thread for the whole delay. There is one retry only: the error of
            // the second attempt is not looked at again.
            SysSleep(g_retryDelay);
            result = OpenOnce(*file, path, error);
            if (Failed(result)) {
                SysFormatSafeA(m_ErrorText, sizeof m_ErrorText, SYS_TRUNCATE,
                               "CWAVFile::Open(%s)-2 failed.(0x%08X)", shown.c_str(),
                               static_cast<unsigned int>(result));
                Log(__FILE__, __LINE__)(1, "%s", m_ErrorText);
            }
        }
    }
    if (Failed(result)) {
        delete file;
        return result;
    }
    const WAVEFORMATEX *format = file->GetFormat();
    // A block size of 0 would divide by zero in the length below and in Read.
    if (format == nullptr || format->nBlockAlign == 0 || format->nSamplesPerSec == 0) {
        SysFormatSafeA(m_ErrorText, sizeof m_ErrorText, SYS_TRUNCATE,
                       "CWAVFile::ReadFormat(%s) failed.(0x%08X)", shown.c_str(),
                       static_cast<unsigned int>(E_FAIL));
        Log(__FILE__, __LINE__)(1, "%s", m_ErrorText);
        delete file;
        return E_FAIL;
    }
    m_pFile = file;
    // A copy of the fixed part, owned by this object and freed in Release apart from the file.
    m_pFormat = new WAVEFORMATEX(*format);
    // Plain PCM has no extra format bytes, so the copy must not announce any.
    if (m_pFormat->wFormatTag == WAVE_FORMAT_PCM) {
        m_pFormat->cbSize = 0;
    }
    m_BlockAlign = format->nBlockAlign;
    // For 16-bit stereo at 44100 Hz this is 4 * 44100 = 176400.
    m_ByteRate = format->nBlockAlign * format->nSamplesPerSec;
    m_Start = 0;
    // The division drops an incomplete last block: 1002 bytes in blocks of 4 count as 250.
    m_Length = static_cast<std::int32_t>(file->GetSize() / m_BlockAlign);
    m_Position = 0;
    return S_OK;
}

HRESULT CWAVFile::Read(void *buffer, std::int32_t samples, std::int32_t *bytesRead) {
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    // The byte count is already 0 here, so a caller that looks only at it sees no data.
    if (m_pFile == nullptr || m_pFormat == nullptr || buffer == nullptr || samples < 0) {
        return static_cast<HRESULT>(0x8000FFFFu); // E_UNEXPECTED
    }
    const std::int32_t left = m_Start + m_Length - m_Position;
    const std::int32_t count = samples < left ? samples : left;
    // With a length of 100 and a position of 90, a request for 25 reads 10; the next one finds 0
    // left and returns S_OK with 0 bytes, which marks the end.
    if (count <= 0) {
        return S_OK;
    }
    uINT32 read = 0;
    // The buffer must hold `samples` * m_BlockAlign bytes.
    const HRESULT result = m_pFile->Read(static_cast<uINT32>(count) * m_BlockAlign,
                                         static_cast<uCHAR8 *>(buffer), &read);
    if (Failed(result)) {
        SysFormatSafeA(m_ErrorText, sizeof m_ErrorText, SYS_TRUNCATE,
                       "CWAVFile::Read() failed.(0x%08X)", static_cast<unsigned int>(result));
        Log(__FILE__, __LINE__)(1, "%s", m_ErrorText);
        return result;
    }
    // The position advances by what was read, not by what was asked for.
    const std::int32_t blocks = static_cast<std::int32_t>(read / m_BlockAlign);
    m_Position += blocks;
    if (bytesRead != nullptr) {
        *bytesRead = blocks * static_cast<std::int32_t>(m_BlockAlign);
    }
    return S_OK;
}

// May be called repeatedly, since the pointers are nulled. m_ErrorText is kept, so the reason of a
// failure can still be read.
void CWAVFile::Release() {
    delete m_pFormat;
    m_pFormat = nullptr;
    if (m_pFile != nullptr) {
        m_pFile->Close();
        delete m_pFile;
        m_pFile = nullptr;
    }
    m_Start = 0;
    m_Length = 0;
    m_Position = 0;
}

} // namespace qorv
