#pragma once
// MP3 data to PCM: checks the first frame header, builds the Layer-3 format record from it and
// decodes the whole stream (through the platform's MPEG decoder) when the stream is opened.
#include <vector>

#include "sound/SoundTypes.h"
#include "platform/audio/AudioTypes.h"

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
    //! The exact PCM byte count decoded; 0 when not open.
    uINT32 GetPcmDataSize();
    //! Copies the decoded PCM into pcmBuffer (GetPcmDataSize bytes).
    bool ConvertToPcm(uCHAR8 *pcmBuffer);
    //! Moves the decoded PCM out (no copy); the stream is closed after it. False when not open.
    bool TakePcm(platform::PcmBytes &pcm);
    uINT32 GetPcmFrequency();
    uSHORT16 GetPcmBits();
    uSHORT16 GetPcmChannels();
    //! True when nothing was open.
    bool Close();

    //! The format built by the last OpenMp3Data that got past the header checks.
    const MPEGLAYER3WAVEFORMAT &GetMp3Format() const { return m_Mp3Format; }

private:
    bool OpenStream(MPEGLAYER3WAVEFORMAT *format, uCHAR8 *data, uINT32 size);
    bool IsOpened() const { return m_Opened; }
    //! Writes row `row` of the class's messages with up to two numbers.
    static void WriteRow(unsigned row, long long a = 0, long long b = 0);

    bool m_Opened;
    MPEGLAYER3WAVEFORMAT *m_pSourceFormat;
    uCHAR8 *m_pSourceData;
    uINT32 m_SourceSize;
    WAVEFORMATEX m_PcmFormat;
    platform::PcmBytes m_Pcm;
    uINT32 m_PcmSize;
    MPEGLAYER3WAVEFORMAT m_Mp3Format;
};

} // namespace qorv
