/*
 * Turns MP3 bytes into 16-bit PCM, either decoded whole into memory or handed out as a source that
 * decodes during playback. Both open calls first pass through FindStream, which strips the tags,
 * checks the first frame header and fills m_Mp3Format. Whole decoding then goes through OpenStream
 * into m_Pcm, while a long file ends up in m_Stream with m_Pcm left empty. m_Opened is set last on
 * success and gates the size and format getters, so read those before TakePcm or TakeStream, which
 * close the object.
 */
#include "sound/Acm.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <limits>
#include <utility>

#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/LoadAhead.h"
#include "platform/audio/Mp3Decoder.h"

namespace qorv {

namespace {

// Bit rates in kbit/s by [MPEG-1 or not][layer - 1][index]; free format and index 15 give 0.
const int kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

// Sample rates in Hz by [MPEG-1 or not][rate index]; the 0 at index 3 is what FindStream tests
// for.
const unsigned kSampleRates[2][4] = {{44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}};

} // namespace

Acm::Acm()
    : m_Opened(false), m_pSourceFormat(nullptr), m_pSourceData(nullptr), m_SourceSize(0),
      m_PcmFormat(), m_PcmSize(0), m_Mp3Format() {}

Acm::~Acm() {
    Close();
}

// The place given to Log is this helper's own, not that of the check that failed.
void Acm::WriteRow(unsigned row, long long a, long long b) {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_ACM, row),
                            Log::GetMessageString(E_VYN_CLASS_ACM, row), a, b);
}

// Data that fails the header checks leaves an earlier open result in place, because Close is not
// reached until OpenStream. OpenMp3File closes first instead.
bool Acm::OpenMp3Data(uCHAR8 *mp3Data, uINT32 size) {
    QORV_TRY
    uCHAR8 *data = mp3Data;
    // The decoder gets the first frame whole, header included.
    return FindStream(data, size) && OpenStream(&m_Mp3Format, data, size);
    QORV_CATCH("Acm::OpenMp3Data(uCHAR8 *mp3Data, uINT32 size)")
}

bool Acm::OpenMp3File(platform::PcmBytes &file) {
    QORV_TRY
    Close();
    if (file.size() > std::numeric_limits<uINT32>::max()) {
        return false;
    }
    uCHAR8 *data = file.data();
    uINT32 size = static_cast<uINT32>(file.size());
    if (!FindStream(data, size)) {
        return false;
    }
    unsigned rate = 0;
    unsigned channels = 0;
    // Kept as an offset because the decoder takes the file's container, not a pointer into it.
    const std::size_t offset = static_cast<std::size_t>(data - file.data());
    // A read ahead's scan ends with its line.
    const std::atomic<bool> *cancelled = LoadAhead::CancelFlag();
    m_Stream = platform::Mp3Decoder::OpenStream(file, offset, size, kStreamWindowBytes, rate,
                                                channels, cancelled);
    // A stream too short for a window also gives null, so the flag is asked before falling back: a
    // cancelled load must not start a full decode.
    if (!m_Stream && cancelled != nullptr && cancelled->load()) {
        return false;
    }
    if (!m_Stream) {
        return OpenStream(&m_Mp3Format, file.data() + offset, size);
    }
    // The sizes here are 32-bit: a longer stream is refused rather than wrapped.
    const std::uint64_t bytes = m_Stream->FrameCount() * channels * 2u;
    // At 44100 Hz stereo a second takes 176400 bytes, so the limit lies near 24347 seconds, about
    // 6 hours 45 minutes.
    if (bytes > std::numeric_limits<uINT32>::max()) {
        // Must be dropped by hand: m_Opened is still false, so Close would return early and
        // IsStream would go on answering true.
        m_Stream.reset();
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_ACM, 3),
                                Log::GetMessageString(E_VYN_CLASS_ACM, 3), 0);
        return false;
    }
    SetPcmFormat(rate, channels);
    m_PcmSize = static_cast<uINT32>(bytes);
    m_Opened = true;
    return true;
    QORV_CATCH("Acm::OpenMp3File(platform::PcmBytes &file)")
}

// Both arguments are in and out. On failure `size` may already be reduced while `mp3Data` is not
// moved, so callers pass local copies and discard them.
bool Acm::FindStream(uCHAR8 *&mp3Data, uINT32 &size) {
    // More than 128 bytes guarantees that the tag and frame header reads below, and the look at
    // the last 128 bytes, stay inside the data.
    if (mp3Data == nullptr || size <= 128) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_ACM, 4),
                                Log::GetMessageString(E_VYN_CLASS_ACM, 4),
                                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(mp3Data)),
                                static_cast<int>(size));
        return false;
    }
    uCHAR8 *data = mp3Data;
    if (std::memcmp(data, "ID3", 3) == 0) {
        // Synchsafe: four 7-bit groups, most significant first; the footer only from v2.4.
        uINT32 tagSize = (static_cast<uINT32>(data[6] & 0x7F) << 21) |
                         (static_cast<uINT32>(data[7] & 0x7F) << 14) |
                         (static_cast<uINT32>(data[8] & 0x7F) << 7) |
                         static_cast<uINT32>(data[9] & 0x7F);
        // The stored size leaves out the 10-byte header and the 10-byte footer. Size bytes 0, 0,
        // 2, 1 give 2 * 128 + 1 = 257, so the audio starts at 267 without a footer.
        tagSize += (data[3] >= 4 && (data[5] & 0x10) != 0) ? 20 : 10;
        // The same minimum again for what follows the tag. Four 7-bit groups stay below 2^28, so
        // the sum cannot wrap.
        if (size <= tagSize + 128) {
            Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_ACM, 5),
                                    Log::GetMessageString(E_VYN_CLASS_ACM, 5),
                                    static_cast<int>(size), static_cast<int>(tagSize));
            return false;
        }
        data += tagSize;
        size -= tagSize;
    }
    // A frame starts with eleven set bits: this whole byte and the top three of the next.
    if (data[0] != 0xFF) {
        WriteRow(6);
        return false;
    }
    if ((data[1] & 0xE0) != 0xE0) {
        WriteRow(7);
        return false;
    }
    const unsigned version = (data[1] >> 3) & 3u;
    if (version == 1) {
        WriteRow(8);
        return false;
    }
    // The field counts down: 3 is Layer I, 1 is Layer III, and the reserved 0 comes out as 4. A
    // second byte of 0xFB gives version 3 (MPEG-1) and layer 3. Refusing 4 also keeps the table
    // index below in range.
    const unsigned layer = 4 - ((data[1] >> 1) & 3u);
    if (layer == 4) {
        WriteRow(9);
        return false;
    }
    const unsigned table = (version == 3) ? 0 : 1;
    const unsigned bitrate = static_cast<unsigned>(kBitrates[table][layer - 1][data[2] >> 4]);
    const unsigned rate = kSampleRates[table][(data[2] >> 2) & 3u];
    if (rate == 0) {
        // Rate index 3 is reserved; the block size would divide by it.
        WriteRow(6);
        return false;
    }
    const unsigned mode = data[3] >> 6;

    // Written only once every header check has passed, so a refused file leaves the previous
    // format readable.
    MPEGLAYER3WAVEFORMAT &f = m_Mp3Format;
    f = MPEGLAYER3WAVEFORMAT();
    f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    f.wfx.nChannels = mode == 3 ? 1 : 2;
    f.wfx.nSamplesPerSec = rate;
    f.wfx.nAvgBytesPerSec = bitrate * 1000 / 8;
    f.wfx.nBlockAlign = 1;
    f.wfx.wBitsPerSample = 0;
    // The bytes of the fields after wfx, without padding: 2 + 4 + 2 + 2 + 2.
    f.wfx.cbSize = 12;
    f.wID = MPEGLAYER3_ID_MPEG;
    f.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    // Bytes in one unpadded frame, rounded down: 128 kbit/s at 44100 Hz gives 18432000 / 44100 =
    // 417. The largest table values stay far below 65536.
    f.nBlockSize = static_cast<std::uint16_t>(bitrate * 144000 / rate);
    f.nFramesPerBlock = 1;
    f.nCodecDelay = 1393;

    // An ID3v1 tag is the last 128 bytes and is no audio, so the decoder is not given it.
    if (size >= 128 && std::memcmp(data + size - 128, "TAG", 3) == 0) {
        size -= 128;
    }
    mp3Data = data;
    return true;
}

// Samples are 16-bit, hence the 2 bytes per channel: 44100 Hz stereo gives a block of 4 and 176400
// bytes a second.
void Acm::SetPcmFormat(unsigned rate, unsigned channels) {
    m_PcmFormat = WAVEFORMATEX();
    m_PcmFormat.wFormatTag = WAVE_FORMAT_PCM;
    m_PcmFormat.nChannels = static_cast<std::uint16_t>(channels);
    m_PcmFormat.nSamplesPerSec = rate;
    m_PcmFormat.wBitsPerSample = 16;
    m_PcmFormat.nBlockAlign = static_cast<std::uint16_t>(channels * 2);
    m_PcmFormat.nAvgBytesPerSec = rate * channels * 2;
}

bool Acm::OpenStream(MPEGLAYER3WAVEFORMAT *format, uCHAR8 *data, uINT32 size) {
    QORV_TRY
    Close();
    m_pSourceFormat = format;
    m_pSourceData = data;
    m_SourceSize = size;
    // Close does nothing after a failed open, so what such an attempt left behind is cleared here.
    m_PcmFormat = WAVEFORMATEX();
    m_PcmFormat.wFormatTag = WAVE_FORMAT_PCM;
    m_Pcm.clear();
    m_PcmSize = 0;

    unsigned rate = 0;
    unsigned channels = 0;
    // The sizes here are 32-bit: a larger decode is refused rather than wrapped.
    const platform::Mp3Decoder::Result result = platform::Mp3Decoder::DecodeAll(
        data, size, std::numeric_limits<uINT32>::max(), m_Pcm, rate, channels,
        LoadAhead::CancelFlag()); // a read ahead's decode ends with its line
    // Any result but MP3_OK returns with m_Opened false, so the getters report 0 even if some PCM
    // was written. The default arm covers results not named here.
    switch (result) {
    case platform::Mp3Decoder::MP3_OK:
        break;
    case platform::Mp3Decoder::MP3_E_FORMAT:
        WriteRow(0);
        return false;
    case platform::Mp3Decoder::MP3_E_OPEN:
        WriteRow(1);
        return false;
    case platform::Mp3Decoder::MP3_E_DECODE:
        WriteRow(2);
        return false;
    case platform::Mp3Decoder::MP3_E_EMPTY:
    case platform::Mp3Decoder::MP3_E_TOO_LARGE:
    default:
        m_Pcm.clear();
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_ACM, 3),
                                Log::GetMessageString(E_VYN_CLASS_ACM, 3), 0);
        return false;
    }
    SetPcmFormat(rate, channels);
    m_PcmSize = static_cast<uINT32>(m_Pcm.size());
    m_Opened = true;
    return true;
    QORV_CATCH("Acm::OpenStream(MPEGLAYER3WAVEFORMAT *format, uCHAR8 *data, uINT32 size)")
}

// For a streamed file this is the full length worked out from its frame count, though nothing has
// been decoded into m_Pcm.
uINT32 Acm::GetPcmDataSize() {
    return IsOpened() ? m_PcmSize : 0;
}

bool Acm::ConvertToPcm(uCHAR8 *pcmBuffer) {
    QORV_TRY
    if (pcmBuffer == nullptr) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_ACM, 10),
                                Log::GetMessageString(E_VYN_CLASS_ACM, 10), 0u);
        return false;
    }
    // A stream has a size but an empty m_Pcm, so the copy below would read past the buffer without
    // this test.
    if (!IsOpened() || m_Stream) {
        WriteRow(13);
        return false;
    }
    if (m_PcmSize > 0) {
        std::memcpy(pcmBuffer, m_Pcm.data(), m_PcmSize);
    }
    return true;
    QORV_CATCH("Acm::ConvertToPcm(uCHAR8 *pcmBuffer)")
}

bool Acm::TakePcm(platform::PcmBytes &pcm) {
    if (!IsOpened() || m_Stream) {
        WriteRow(13);
        return false;
    }
    // Close then resets the size and the open flag, so a second call fails instead of handing out
    // an empty buffer.
    pcm = std::move(m_Pcm);
    Close();
    return true;
}

std::unique_ptr<platform::PcmSource> Acm::TakeStream() {
    std::unique_ptr<platform::PcmSource> stream = std::move(m_Stream);
    // Runs even when there was no stream, which throws away PCM decoded whole; ask IsStream first.
    Close();
    return stream;
}

uINT32 Acm::GetPcmFrequency() {
    return IsOpened() ? m_PcmFormat.nSamplesPerSec : 0;
}

uSHORT16 Acm::GetPcmBits() {
    return IsOpened() ? m_PcmFormat.wBitsPerSample : 0;
}

uSHORT16 Acm::GetPcmChannels() {
    return IsOpened() ? m_PcmFormat.nChannels : 0;
}

// Leaves both format records as they are; the PCM getters hide theirs through m_Opened, while
// GetMp3Format still answers.
bool Acm::Close() {
    if (!m_Opened) {
        return true;
    }
    m_Opened = false;
    m_Stream.reset();
    m_Pcm.clear();
    // clear alone would keep the capacity, and a decoded file can hold many megabytes.
    m_Pcm.shrink_to_fit();
    m_PcmSize = 0;
    return true;
}

} // namespace qorv
