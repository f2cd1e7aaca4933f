#pragma once
// Reads and writes RIFF WAVE files: the capture streams its PCM into one, and test tools read
// them back. Results are HRESULT codes; nothing is thrown or logged (the callers log).
#include <cstdint>
#include <cstdio>
#include <string>

#include "sound/RiffChunkWalker.h"
#include "sound/SoundTypes.h"

namespace qorv {

class CWaveFile {
public:
    CWaveFile();
    //! Closes (finalising a written file) and frees the format.
    ~CWaveFile();
    CWaveFile(const CWaveFile &) = delete;
    CWaveFile &operator=(const CWaveFile &) = delete;

    //! Mode 1 reads (positioned at the first sample byte); any other mode creates or truncates
    //! the file and writes the header for `format`. E_FAIL when the file cannot be opened or is
    //! not a WAVE file (no file stays open); E_INVALIDARG for a null name.
    HRESULT Open(const WCS16 *fileName, const WAVEFORMATEX *format, uINT32 mode);
    //! Appends bytes to the "data" chunk. E_FAIL when the file system refuses them, or before
    //! the file would pass the 4 GiB that its 32-bit lengths can describe.
    HRESULT Write(uINT32 sizeToWrite, const uCHAR8 *data, uINT32 *sizeWritten);
    //! Reading: up to `sizeToRead` sample bytes from the current position.
    HRESULT Read(uINT32 sizeToRead, uCHAR8 *data, uINT32 *sizeRead);
    //! Writing: pads, writes the lengths and the sample count 0, flushes and closes.
    //! Reading: closes. CO_E_NOTINITIALIZED when nothing is open.
    HRESULT Close();
    //! Reading: checks "RIFF"/"WAVE" and reads the "fmt " chunk into m_pFormat.
    HRESULT ReadHeader();
    //! Writing: "RIFF"/"WAVE", "fmt " and a "fact" chunk holding 0xFFFFFFFF.
    HRESULT WriteHeader(const WAVEFORMATEX *format);
    //! Reading: back to the first sample byte. Writing: starts the "data" chunk.
    HRESULT Rewind();

    //! The format read (null when not reading).
    const WAVEFORMATEX *GetFormat() const { return m_pFormat; }
    //! Reading: bytes in the "data" chunk (as far as the file holds them).
    uINT32 GetSize() const { return m_DataSize; }
    bool IsOpen() const { return m_hFile != nullptr; }
    //! Writing: why the last open, write or close that failed failed (the system's text).
    const std::string &LastError() const { return m_LastError; }

    //! Test seam: the largest file Write lets grow (the format's limit by default).
    static void SetFileLimitForTesting(std::uint64_t bytes);

    WAVEFORMATEX *m_pFormat;
    std::FILE *m_hFile;
    RiffChunk m_DataChunk;
    RiffChunk m_RiffChunk;
    uINT32 m_DataSize;
    uINT32 m_Mode;
    uCHAR8 *m_pResourceCopy;

private:
    void CloseQuietly();
    bool WriteBytes(const void *data, std::size_t bytes);
    bool WriteAt(std::uint64_t offset, std::uint32_t value);
    RiffChunkWalker::ReadFunction Reader();

    std::uint64_t m_FileSize = 0;     //!< reading: size of the file
    std::uint64_t m_DataWritten = 0;  //!< writing: sample bytes so far
    std::uint64_t m_FactOffset = 0;   //!< writing: where the sample count lies
    std::uint64_t m_ReadPosition = 0; //!< reading: bytes of the "data" chunk consumed
    std::string m_LastError;
};

} // namespace qorv
