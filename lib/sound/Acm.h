#pragma once
// MP3 data to PCM: checks the first frame header, builds the Layer-3 format record from it and
// decodes the whole stream (through the platform's MPEG decoder) when the stream is opened.
#include <memory>
#include <vector>

#include "sound/SoundTypes.h"
#include "platform/audio/AudioTypes.h"
#include "platform/audio/PcmSource.h"

namespace qorv {

//! The Layer-3 wave format built from the first frame header.
struct MPEGLAYER3WAVEFORMAT {
    WAVEFORMATEX wfx;
    std::uint16_t wID;
    std::uint32_t fdwFlags;
    std::uint16_t nBlockSize;
    std::uint16_t nFramesPerBlock;
    std::uint16_t nCodecDelay;
};

constexpr std::uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x55;
constexpr std::uint16_t MPEGLAYER3_ID_MPEG = 1;
constexpr std::uint32_t MPEGLAYER3_FLAG_PADDING_OFF = 2;

class Acm {
public:
    Acm();
    virtual ~Acm();
    Acm(const Acm &) = delete;
    Acm &operator=(const Acm &) = delete;

    //! Checks the data (size, ID3v2 tag, first frame header), builds the Layer-3 format and
    //! opens the stream, which decodes everything. False with one logged row on any fault.
    bool OpenMp3Data(uCHAR8 *mp3Data, uINT32 size);
    //! As OpenMp3Data over a whole file, but a stream longer than one window is not decoded
    //! here: it becomes a source that decodes while it plays (TakeStream), which then owns the
    //! file's bytes. `file` is left as it was otherwise.
    bool OpenMp3File(platform::PcmBytes &file);
    //! The PCM bytes one window of a streamed file holds.
    static constexpr std::size_t kStreamWindowBytes = 256 * 1024;
    //! The exact PCM byte count decoded; 0 when not open.
    uINT32 GetPcmDataSize();
    //! Copies the decoded PCM into pcmBuffer (GetPcmDataSize bytes); false for a stream.
    bool ConvertToPcm(uCHAR8 *pcmBuffer);
    //! Moves the decoded PCM out (no copy); the stream is closed after it. False when not open.
    bool TakePcm(platform::PcmBytes &pcm);
    //! True when OpenMp3File made a source instead of decoding.
    bool IsStream() const { return m_Stream != nullptr; }
    //! Moves the source out; the stream is closed after it. Null when there is none.
    std::unique_ptr<platform::PcmSource> TakeStream();
    uINT32 GetPcmFrequency();
    uSHORT16 GetPcmBits();
    uSHORT16 GetPcmChannels();
    //! True when nothing was open.
    bool Close();

    //! The format built by the last OpenMp3Data that got past the header checks.
    const MPEGLAYER3WAVEFORMAT &GetMp3Format() const { return m_Mp3Format; }

private:
    bool OpenStream(MPEGLAYER3WAVEFORMAT *format, uCHAR8 *data, uINT32 size);
    //! The header checks (each fault logs its row): moves `mp3Data` past an ID3v2 tag and
    //! takes an ID3v1 tag off `size`, and builds the Layer-3 format.
    bool FindStream(uCHAR8 *&mp3Data, uINT32 &size);
    void SetPcmFormat(unsigned rate, unsigned channels);
    bool IsOpened() const { return m_Opened; }
    //! Writes row `row` of the class's messages with up to two numbers.
    static void WriteRow(unsigned row, long long a = 0, long long b = 0);

    bool m_Opened;
    MPEGLAYER3WAVEFORMAT *m_pSourceFormat;
    uCHAR8 *m_pSourceData;
    uINT32 m_SourceSize;
    WAVEFORMATEX m_PcmFormat;
    platform::PcmBytes m_Pcm;
    std::unique_ptr<platform::PcmSource> m_Stream;
    uINT32 m_PcmSize;
    MPEGLAYER3WAVEFORMAT m_Mp3Format;
};

} // namespace qorv
