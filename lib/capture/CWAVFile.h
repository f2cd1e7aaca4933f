#pragma once
// Reads a captured WAV file sample by sample for the video encoding.
#include <cstdint>

#include "sound/SoundTypes.h"

namespace qorv {

class CWaveFile;

class CWAVFile {
public:
    CWAVFile();
    virtual ~CWAVFile();
    CWAVFile(const CWAVFile &) = delete;
    CWAVFile &operator=(const CWAVFile &) = delete;

    //! Opens `path` for reading; a null path gives S_OK with nothing open. A file that is busy
    //! is tried once more after 5 s; a missing or broken one fails at once (logged).
    HRESULT Open(const WCS16 *path);
    //! Up to `samples` blocks into `buffer`; 0 bytes once the stream is exhausted.
    HRESULT Read(void *buffer, std::int32_t samples, std::int32_t *bytesRead);
    void Release();
    bool IsOpen() const { return m_pFile != nullptr; }

    static bool Failed(HRESULT result) { return result < 0; }
    static bool Succeeded(HRESULT result) { return result >= 0; }

    CWaveFile *m_pFile;
    WAVEFORMATEX *m_pFormat;
    std::uint32_t m_ByteRate;   //!< bytes a second
    std::uint32_t m_BlockAlign; //!< bytes a sample block
    std::int32_t m_Start;
    std::int32_t m_Length;   //!< sample blocks in the file
    std::int32_t m_Position; //!< sample blocks read
    CHAR8 m_ErrorText[1024];

    //! Test seam: the wait before the second attempt at a busy file, in milliseconds.
    static void SetRetryDelayForTesting(std::uint32_t milliseconds);
};

} // namespace qorv
