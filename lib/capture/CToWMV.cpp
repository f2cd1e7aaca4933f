/*
 * Turns captured JPEG frames and a WAV recording into one video file with an optional thumbnail.
 * ToWMV and ToWMVFrames both go through Encode, which publishes state and failure reason for
 * polling threads, to ConvertTo, which does the work. ConvertTo orders the files by the number in
 * their names, puts sound and frames on one clock, feeds the encoder and removes the inputs after
 * success. The media type blocks follow the size, frame and sound settings only when
 * RebuildInputMediaType runs.
 */
#include "capture/CToWMV.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>

#include "QorvDialogs.h"
#include "capture/CWAVFile.h"
#include "foundation/CaughtCall.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "foundation/SysRuntime.h"
#include "platform/CodePage.h"
#include "platform/FileQueries.h"
#include "platform/FolderListing.h"
#include "platform/Folders.h"
#include "platform/PathLayer.h"
#include "platform/media/CaptureEncoder.h"

namespace qorv {

namespace {

// Encode and MarkFailed store this state for a failure; Encode stores 2 while it works and 3 when
// it is done.
constexpr uINT32 kEncodeFailed = 0xFF000001u;
// The system's "file not found" as an HRESULT: an empty match of a file list.
const HRESULT kNoLaterFrames = static_cast<HRESULT>(0x80070002u);
// The system's read fault (error 30) as an HRESULT: the answer of WriteAudioStream for a recording
// that is not open.
constexpr HRESULT kReadFault = static_cast<HRESULT>(0x8007001Eu);

struct SizeRow {
    int width;
    int height;
    std::int64_t videoBitRate; //!< at the middle quality
    uINT32 profileIndex;
};

// Size index → frame, the video bit rate at quality 50, and the profile number kept for the
// state.
const SizeRow kSizes[] = {
    {160, 120, 100000, 5},
    {320, 240, 300000, 11},
    {640, 480, 800000, 13},
};

struct AudioRateRow {
    uINT32 sampleRate;
    uINT32 channels;
    std::int64_t bitRate;
};

// The lowest rate the audio encoder takes is 24 kbit/s.
const AudioRateRow kAudioRates[] = {
    {8000, 1, 32000},  {8000, 2, 32000},  {22050, 1, 32000},
    {22050, 2, 48000}, {44100, 1, 64000}, {44100, 2, 96000},
};

// A text that does not fit with its terminator is stored as empty, not cut, since a shortened path
// would name another folder. With a capacity of 260, 259 characters fit and 260 give an empty
// text.
void CopyText(WCS16 *target, std::size_t capacity, const std::string &utf8) {
    std::wstring wide;
    platform::CodePage::ToWide(platform::CodePage::kUtf8, utf8.data(), utf8.size(), wide);
    if (wide.size() >= capacity) {
        wide.clear();
    }
    std::wmemcpy(target, wide.c_str(), wide.size() + 1);
}

std::string SystemText(const WCS16 *text) {
    return text != nullptr ? platform::SystemPath(std::wstring(text)) : std::string();
}

// An empty folder becomes "/", the root, so a caller for whom empty means "none" must test for it
// first, as the constructor does with the desktop folder.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

//! The encoding's progress dialog from the first frame to every way out.
class ProgressScope {
public:
    explicit ProgressScope(std::size_t steps) {
        QorvDialogs::Get().ProgressBegin(static_cast<int>(steps));
    }
    //! The host's bar: what it throws here would leave a destructor and end the program.
    ~ProgressScope() {
        CaughtCall("the encoding's progress", [] { QorvDialogs::Get().ProgressEnd(); });
    }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;
    void Step() { QorvDialogs::Get().ProgressStep(); }
};

//! The configured language; Japanese when the store cannot be had.
E_LANGUAGE_SETTING LanguageOfStore() {
    // The constructor calls this while it initializes its members, so an exception let out here
    // would make the construction fail. A null store also gives Japanese, but without a log line.
    try {
        if (const ConfigData *config = ConfigData::GetInstance()) {
            return config->GetLanguage();
        }
    } catch (...) {
        Log(__FILE__, __LINE__)(3, "CToWMV: no configuration; the capture texts are Japanese.");
    }
    return E_LANGUAGE_JAPANESE;
}

// A new file where none was; an old one only when it is a file of the user's own: a link or
// another user's file standing at the name is not written through.
// The thumbnail is opened as the video is, a file of the user's own (mode 0600, never through
// a link), new or emptied.
bool CopyFileOver(const std::string &from, const std::string &to) {
    std::string error;
    return platform::CopyRegularFile(from, to, false, error);
}

// The start frames and the later ones of the names a capture wrote, each in the order of their
// numbers; other names are left out.
HRESULT SplitFrames(const std::vector<std::string> &names, std::vector<std::string> &startFrames,
                    std::vector<std::string> &laterFrames) {
    // The disk is not looked at: a name whose file is gone is listed all the same, and the loss
    // shows only when the frame is read. Nor are duplicates removed; a name given twice stays in
    // twice.
    std::vector<std::pair<uINT32, std::string>> start;
    std::vector<std::pair<uINT32, std::string>> later;
    for (const std::string &name : names) {
        uINT32 stamp = 0;
        if (CToWMV::ParseStamp(name, "@vyn-", ".jpg", stamp)) {
            start.emplace_back(stamp, name);
        } else if (CToWMV::ParseStamp(name, "vyn-", ".jpg", stamp)) {
            later.emplace_back(stamp, name);
        }
    }
    std::sort(start.begin(), start.end());
    std::sort(later.begin(), later.end());
    for (auto &item : start) {
        startFrames.push_back(std::move(item.second));
    }
    for (auto &item : later) {
        laterFrames.push_back(std::move(item.second));
    }
    return S_OK;
}

// The start frames and the later ones that `folder` holds.
HRESULT ListFrames(const std::string &folder, std::vector<std::string> &startFrames,
                   std::vector<std::string> &laterFrames) {
    // The folder is read once for each prefix. If the first reading fails, the second is not tried
    // and its status is the answer.
    const HRESULT status = CToWMV::GetFiles(folder, "@vyn-", ".jpg", startFrames);
    return CToWMV::Succeeded(status) ? CToWMV::GetFiles(folder, "vyn-", ".jpg", laterFrames)
                                     : status;
}

} // namespace

// The defaults are 320 x 240 at quality 50, 333333 units of 100 ns a frame (30 frames a second)
// and 16-bit stereo sound at 44100 Hz. The order in the body matters: the blocks get their size
// first, then the type pointers are aimed into them, and RebuildInputMediaType writes through
// those pointers.
CToWMV::CToWMV()
    : m_hWndParent(0), m_hWndProgress(0), m_hInstance(nullptr), m_WorkFolder(), m_OutputFolder(),
      m_Quality(50), m_ErrorText(), m_hWndOption(0), m_pAudioMediaType(nullptr),
      m_pVideoMediaType(nullptr), m_SizeIndex(1), m_FrameDuration(333333), m_SamplesPerSec(44100),
      m_BitsPerSample(16), m_Channels(2), m_ProfileVersion(0x00070000), m_ProfileIndex(11),
      m_AutoMixer(true), m_EncodeState(0), m_EncodeFailure(E_CAPTURE_FAILURE_NONE),
      m_Language(LanguageOfStore()) {
    CopyText(m_WorkFolder, 260, platform::TemporaryFolder());
    const std::string desktop = platform::DesktopFolder();
    CopyText(m_OutputFolder, 260, desktop.empty() ? desktop : WithSlash(desktop));
    // One block holds a type structure with its format structure right behind it, and the vector
    // owns both. Resizing a block later could move it and leave the type pointer and pbFormat
    // dangling.
    m_AudioTypeBlock.assign(sizeof(WM_MEDIA_TYPE) + sizeof(WAVEFORMATEX), 0);
    m_VideoTypeBlock.assign(sizeof(WM_MEDIA_TYPE) + sizeof(VIDEOINFOHEADER), 0);
    m_pAudioMediaType = reinterpret_cast<WM_MEDIA_TYPE *>(m_AudioTypeBlock.data());
    m_pVideoMediaType = reinterpret_cast<WM_MEDIA_TYPE *>(m_VideoTypeBlock.data());
    m_pAudioMediaType->pbFormat = m_AudioTypeBlock.data() + sizeof(WM_MEDIA_TYPE);
    m_pVideoMediaType->pbFormat = m_VideoTypeBlock.data() + sizeof(WM_MEDIA_TYPE);
    RebuildInputMediaType();
}

CToWMV::~CToWMV() = default;

void CToWMV::Init(void *instance, std::uintptr_t parentWindow) {
    m_hInstance = instance;
    m_hWndParent = parentWindow;
}

// The caller gets a pointer into this object's own block, not a copy: it must not free it, it
// loses it with the object, and a later RebuildInputMediaType changes what it points to.
HRESULT CToWMV::GetInputMediaType(GUID majorType, WM_MEDIA_TYPE **type) {
    if (type == nullptr) {
        return E_INVALIDARG;
    }
    if (majorType == MEDIATYPE_Audio) {
        *type = m_pAudioMediaType;
    } else if (majorType == MEDIATYPE_Video) {
        *type = m_pVideoMediaType;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

void CToWMV::ControlMixer(bool capture) {
    if (m_AutoMixer) {
        m_MixerControl.ActivateWaveRecord(capture);
    }
}

HRESULT CToWMV::RebuildInputMediaType() {
    WM_MEDIA_TYPE &audio = *m_pAudioMediaType;
    WAVEFORMATEX &wave = *reinterpret_cast<WAVEFORMATEX *>(audio.pbFormat);
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = static_cast<std::uint16_t>(m_Channels);
    wave.nSamplesPerSec = m_SamplesPerSec;
    wave.wBitsPerSample = static_cast<std::uint16_t>(m_BitsPerSample);
    // The block is one sample of all channels: 16 bits and 2 channels give 16 / 8 * 2 = 4 bytes,
    // and at 44100 Hz the next line makes 176400 bytes a second of it.
    wave.nBlockAlign = static_cast<std::uint16_t>(m_BitsPerSample / 8 * m_Channels);
    wave.nAvgBytesPerSec = wave.nBlockAlign * m_SamplesPerSec;
    wave.cbSize = 0;
    audio.majortype = MEDIATYPE_Audio;
    audio.subtype = MEDIASUBTYPE_PCM;
    audio.bFixedSizeSamples = true;
    audio.bTemporalCompression = false;
    audio.lSampleSize = wave.nBlockAlign;
    audio.formattype = FORMAT_WaveFormatEx;
    audio.pUnk = nullptr;
    // The packed size of the wave format, 2 + 2 + 4 + 4 + 2 + 2 + 2 = 18 bytes, which does not
    // depend on padding at the structure's end.
    audio.cbFormat = 18;

    WM_MEDIA_TYPE &video = *m_pVideoMediaType;
    VIDEOINFOHEADER &info = *reinterpret_cast<VIDEOINFOHEADER *>(video.pbFormat);
    // An index outside the table leaves frame size, frame time and profile as they were; the
    // fields below are then filled from the earlier width and height.
    if (m_SizeIndex < sizeof kSizes / sizeof kSizes[0]) {
        const SizeRow &row = kSizes[m_SizeIndex];
        info.bmiHeader.biWidth = row.width;
        info.bmiHeader.biHeight = row.height;
        // The smallest size carries a frame time of 0 here. ConvertTo does not read this field: it
        // takes the rate from m_FrameDuration.
        info.AvgTimePerFrame = m_SizeIndex == 0 ? 0 : m_FrameDuration;
        m_ProfileIndex = row.profileIndex;
        m_ProfileVersion = 0x00070000;
    }
    const std::int32_t width = info.bmiHeader.biWidth;
    const std::int32_t height = info.bmiHeader.biHeight;
    info.rcSource = RECT{0, 0, width, height};
    info.rcTarget = RECT{0, 0, width, height};
    info.dwBitRate = 0;
    info.dwBitErrorRate = 0;
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Bitmap rows are padded to multiples of 4 bytes. The table's widths times 3 are such
    // multiples already, so the plain product is exact: 320 * 240 * 3 = 230400.
    info.bmiHeader.biSizeImage = static_cast<std::uint32_t>(width * height * 3);
    info.bmiHeader.biXPelsPerMeter = 0;
    info.bmiHeader.biYPelsPerMeter = 0;
    info.bmiHeader.biClrUsed = 0;
    info.bmiHeader.biClrImportant = 0;
    video.majortype = MEDIATYPE_Video;
    video.subtype = MEDIASUBTYPE_RGB24;
    video.bFixedSizeSamples = true;
    video.bTemporalCompression = false;
    video.lSampleSize = info.bmiHeader.biSizeImage;
    video.formattype = FORMAT_VideoInfo;
    video.pUnk = nullptr;
    // The two rectangles, two rates, frame time and bitmap header make 16 + 16 + 4 + 4 + 8 + 40 =
    // 88 bytes. ConvertTo ignores a video type that states less.
    video.cbFormat = 88;
    return S_OK;
}

bool CToWMV::SizeOfIndex(uINT32 index, int &width, int &height) {
    if (index >= sizeof kSizes / sizeof kSizes[0]) {
        return false;
    }
    width = kSizes[index].width;
    height = kSizes[index].height;
    return true;
}

std::int64_t CToWMV::VideoBitRate(uINT32 sizeIndex, std::int32_t quality) {
    // An index past the table takes the 640 x 480 rate. Index 1 gives 300000 at quality 50, 150000
    // at 20 and 600000 at 100.
    const std::int64_t base = kSizes[std::min<uINT32>(sizeIndex, 2)].videoBitRate;
    // Only the three listed qualities change the rate.
    if (quality == 20) {
        return base / 2;
    }
    return quality == 100 ? base * 2 : base;
}

std::int64_t CToWMV::AudioBitRate(uINT32 sampleRate, uINT32 channels) {
    for (const AudioRateRow &row : kAudioRates) {
        if (row.sampleRate == sampleRate && row.channels == channels) {
            return row.bitRate;
        }
    }
    // A format outside the table, 48000 Hz stereo for example, gets the lowest rate listed.
    return 32000;
}

// A name fits only as prefix, exactly 16 decimal digits and extension: "vyn-0000000000001500.jpg"
// with "vyn-" and ".jpg" gives 1500. The stamp is written on success alone, so a caller's preset
// value survives a name that does not fit.
bool CToWMV::ParseStamp(const std::string &name, const std::string &prefix,
                        const std::string &extension, uINT32 &stamp) {
    // The length is compared first, which keeps the subtraction for the extension's position from
    // going below zero and the 16 digits inside the name.
    if (name.size() != prefix.size() + 16 + extension.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
        return false;
    }
    const std::string digits = name.substr(prefix.size(), 16);
    // strtoull by itself would accept leading blanks and a sign, so each character is checked
    // before it.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
    // Sixteen digits can exceed 32 bits: 4294967295 passes, 4294967296 is refused instead of
    // wrapping to 0.
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) {
        return false;
    }
    stamp = static_cast<uINT32>(value);
    return true;
}

// The result tells a start file (true, tick 0) from the rest and is no sign of success: a later
// frame gives false with its number in the tick, and a foreign name gives false with the tick
// untouched, which is why callers preset it to 0. A later frame's number is milliseconds since the
// first frame, while a start file's number is a clock stamp.
bool CToWMV::GetTickFromFilename(const std::string &name, uINT32 *tick) {
    uINT32 stamp = 0;
    if (ParseStamp(name, "vyn-", ".jpg", stamp)) {
        *tick = stamp;
        return false;
    }
    if (ParseStamp(name, "@vyn-", ".jpg", stamp) || ParseStamp(name, "@vyn-", ".wav", stamp)) {
        *tick = 0;
        return true;
    }
    return false;
}

// A folder without a matching file is a success with an empty list; only a folder that cannot be
// listed fails. The caller has to test for emptiness itself, as ConvertTo does.
HRESULT CToWMV::GetFiles(const std::string &folder, const std::string &prefix,
                         const std::string &suffix, std::vector<std::string> &names) {
    names.clear();
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder, entries)) {
        return E_FAIL;
    }
    // The listing order says nothing about time: sort by the number in the name.
    std::vector<std::pair<uINT32, std::string>> found;
    for (const platform::FolderEntry &entry : entries) {
        uINT32 stamp = 0;
        if (entry.kind == platform::FolderEntryKind::File &&
            ParseStamp(entry.name, prefix, suffix, stamp)) {
            found.emplace_back(stamp, entry.name);
        }
    }
    std::sort(found.begin(), found.end());
    for (auto &item : found) {
        names.push_back(std::move(item.second));
    }
    return S_OK;
}

// The text stays in m_ErrorText after it is logged, until the next error overwrites it.
void CToWMV::LogError(const char *format, ...) {
    va_list args;
    va_start(args, format);
    SysVsnprintf(m_ErrorText, sizeof m_ErrorText, format, args);
    va_end(args);
    Log(__FILE__, __LINE__)(1, "%s", m_ErrorText);
}

// The null list makes ConvertTo search the frame folder itself, so each frame there with a fitting
// name goes into the video and is removed afterwards.
HRESULT CToWMV::ToWMV(const WCS16 *wavFolder, const WCS16 *frameFolder, const WCS16 *wmvPath,
                      const WCS16 *thumbnailPath, uINT32 thumbnailTime, WM_MEDIA_TYPE *audioType,
                      WM_MEDIA_TYPE *videoType) {
    return Encode(SystemText(wavFolder), SystemText(frameFolder), nullptr, wmvPath, thumbnailPath,
                  thumbnailTime, audioType, videoType);
}

// Only the listed frames are encoded and later removed; other frames in the folder stay out. The
// recording is still looked for on disk, in the same folder.
HRESULT CToWMV::ToWMVFrames(const WCS16 *folder, const std::vector<std::string> &frames,
                            const WCS16 *wmvPath, const WCS16 *thumbnailPath,
                            uINT32 thumbnailTime) {
    const std::string system = SystemText(folder);
    return Encode(system, system, &frames, wmvPath, thumbnailPath, thumbnailTime, nullptr,
                  nullptr);
}

HRESULT CToWMV::Encode(const std::string &wavFolder, const std::string &frameFolder,
                       const std::vector<std::string> *recorded, const WCS16 *wmvPath,
                       const WCS16 *thumbnailPath, uINT32 thumbnailTime,
                       WM_MEDIA_TYPE *audioType, WM_MEDIA_TYPE *videoType) {
    // Hosts poll the state from other threads.
    __atomic_store_n(&m_EncodeFailure, E_CAPTURE_FAILURE_NONE, __ATOMIC_RELEASE);
    // Stored after the reason is cleared: a host that loads this state with acquire order does not
    // find the reason of an earlier failure beside it.
    __atomic_store_n(&m_EncodeState, 2u, __ATOMIC_RELEASE);
    // ConvertTo sets this on its failing ways out. Should it still be NONE after a failure, the
    // video file is named as the cause, so Encode does not publish a failed state without a
    // reason.
    E_CAPTURE_FAILURE failure = E_CAPTURE_FAILURE_NONE;
    const HRESULT result =
        ConvertTo(wavFolder, frameFolder, recorded, SystemText(wmvPath),
                  thumbnailPath != nullptr ? SystemText(thumbnailPath) : std::string(),
                  thumbnailTime, audioType != nullptr ? audioType : m_pAudioMediaType,
                  videoType != nullptr ? videoType : m_pVideoMediaType, failure);
    // The reason first: a host that sees the failed state reads it at once.
    if (Failed(result)) {
        __atomic_store_n(&m_EncodeFailure,
                         failure != E_CAPTURE_FAILURE_NONE ? failure : E_CAPTURE_FAILURE_VIDEO_FILE,
                         __ATOMIC_RELEASE);
    }
    __atomic_store_n(&m_EncodeState, Failed(result) ? kEncodeFailed : 3u, __ATOMIC_RELEASE);
    return result;
}

void CToWMV::MarkFailed(E_CAPTURE_FAILURE failure) {
    // The reason first: a host that sees the failed state reads it at once.
    __atomic_store_n(&m_EncodeFailure, failure, __ATOMIC_RELEASE);
    __atomic_store_n(&m_EncodeState, kEncodeFailed, __ATOMIC_RELEASE);
}

// Brings the audio stream up to sample `until`, counted from the first frame, and goes on from
// placement.written. An `until` already reached writes nothing, so ConvertTo can call this before
// each frame with an ever later target.
HRESULT CToWMV::WriteAudioStream(CWAVFile &wav, platform::CaptureEncoder &encoder,
                                 AudioPlacement &placement, std::int64_t until) {
    if (!wav.IsOpen()) {
        return kReadFault;
    }
    const std::int64_t rate = wav.m_pFormat->nSamplesPerSec;
    const std::int64_t block = wav.m_BlockAlign;
    // 8-bit PCM is unsigned: its silence is the middle value.
    const std::uint8_t silent = wav.m_pFormat->wBitsPerSample == 8 ? 0x80 : 0x00;
    std::vector<std::uint8_t> chunk;
    while (placement.written < until) {
        // At most one second goes out at a time, which bounds the buffer: at 44100 Hz, 100000
        // missing samples are written as 44100, 44100 and 11800.
        const std::int64_t count = std::min<std::int64_t>(until - placement.written, rate);
        // The whole chunk starts out silent, so whatever a successful but short Read leaves
        // unfilled stays silence. That is why the byte count is not looked at below, and why a
        // recording that ends early is filled up to the video's end.
        chunk.assign(static_cast<std::size_t>(count * block), silent);
        // Before the recording began and after it ended, silence holds the place.
        const std::int64_t lead = std::min(placement.leadSilence, count);
        // The lead can span chunks: 60000 silent samples at 44100 Hz take the whole of a first
        // full chunk and 15900 samples of the second, and the recording is read from there on.
        placement.leadSilence -= lead;
        std::int32_t bytes = 0;
        if (lead < count) {
            const HRESULT result = wav.Read(chunk.data() + lead * block,
                                            static_cast<std::int32_t>(count - lead), &bytes);
            if (Failed(result)) {
                return result;
            }
        }
        const std::int64_t ms = placement.written * 1000 / rate;
        std::string error;
        // The time comes from the total written, not from adding up chunk lengths, so rounding
        // does not build up: 11025 samples at 44100 Hz are 2500000 units of 100 ns.
        if (!encoder.WriteAudio(chunk.data(), chunk.size(), placement.written * 10000000 / rate,
                                error)) {
            LogError("CaptureEncoder.WriteSample[AUDIO](%d) failed.(%s)", static_cast<int>(ms),
                     error.c_str());
            return E_FAIL;
        }
        placement.written += count;
    }
    return S_OK;
}

// The inputs are found and checked before the encoder is opened, and failures up to there return
// directly with their reason set. From the opening on, each failure must leave through `fail`,
// which aborts the encoder and removes what this call created.
HRESULT CToWMV::ConvertTo(const std::string &wavFolderIn, const std::string &frameFolderIn,
                          const std::vector<std::string> *recorded, const std::string &wmvPath,
                          const std::string &thumbnailPath, uINT32 thumbnailTime,
                          const WM_MEDIA_TYPE *audioType, const WM_MEDIA_TYPE *videoType,
                          E_CAPTURE_FAILURE &failure) {
    (void)audioType; // the recording's own format is what is read
    const std::string wavFolder = WithSlash(wavFolderIn);
    const std::string frameFolder = WithSlash(frameFolderIn);
    std::vector<std::string> startFrames;
    std::vector<std::string> laterFrames;
    std::vector<std::string> recordings;
    HRESULT status = recorded != nullptr
                         ? SplitFrames(*recorded, startFrames, laterFrames)
                         : ListFrames(frameFolder, startFrames, laterFrames);
    // A capture that wrote no frame may have no folder either: nothing else is looked for.
    if (Succeeded(status) && (recorded == nullptr || !startFrames.empty())) {
        // The recordings come sorted by stamp. Only the first is opened, aligned and finally
        // removed; others stay in the folder.
        status = GetFiles(wavFolder, "@vyn-", ".wav", recordings);
    }
    if (Failed(status)) {
        LogError("The capture's files in %s cannot be listed: nothing is written.",
                 frameFolder.c_str());
        failure = E_CAPTURE_FAILURE_WORK_FILES;
        return status;
    }
    // Without a start frame or a recording nothing was recorded (a stop before the first
    // frame): no video is written, and that is a failure the host must be told of.
    if (startFrames.empty() || recordings.empty()) {
        LogError("Nothing was recorded in %s (%s): no video is written.", frameFolder.c_str(),
                 startFrames.empty() ? "no frame" : "no sound");
        failure = E_CAPTURE_FAILURE_NOTHING_RECORDED;
        return kNoLaterFrames;
    }
    // Nor without later frames, and that is a failure: a capture of one frame is no video.
    if (laterFrames.empty()) {
        LogError("No later frames in %s: nothing is written.", frameFolder.c_str());
        failure = E_CAPTURE_FAILURE_NOTHING_RECORDED;
        return kNoLaterFrames;
    }
    // The two lists are joined, not sorted together: start frames carry clock stamps and later
    // ones milliseconds since the start, so their numbers cannot be compared.
    std::vector<std::string> frames = startFrames;
    frames.insert(frames.end(), laterFrames.begin(), laterFrames.end());

    // Without a readable recording the video is still written, on its own.
    const std::string wavPath = wavFolder + recordings.front();
    CWAVFile wav;
    std::wstring wideWav;
    platform::CodePage::ToWide(platform::CodePage::kUtf8, wavPath.data(), wavPath.size(), wideWav);
    if (Failed(wav.Open(wideWav.c_str()))) {
        LogError("The recording %s cannot be read; the video is written without sound.",
                 wavPath.c_str());
    }

    platform::CaptureEncoderSettings settings;
    settings.path = wmvPath;
    const VIDEOINFOHEADER *info =
        videoType != nullptr && videoType->pbFormat != nullptr && videoType->cbFormat >= 88
            ? reinterpret_cast<const VIDEOINFOHEADER *>(videoType->pbFormat)
            : nullptr;
    // Only a positive, even frame size is taken from the type. A 321 x 240 type falls back to the
    // size of m_SizeIndex, and an index outside the table to 320 x 240.
    if (info != nullptr && info->bmiHeader.biWidth > 0 && info->bmiHeader.biHeight > 0 &&
        info->bmiHeader.biWidth % 2 == 0 && info->bmiHeader.biHeight % 2 == 0) {
        settings.width = info->bmiHeader.biWidth;
        settings.height = info->bmiHeader.biHeight;
    } else if (!SizeOfIndex(m_SizeIndex, settings.width, settings.height)) {
        SizeOfIndex(1, settings.width, settings.height);
    }
    // The division drops the fraction: 333333 gives 30 frames a second, 400000 gives 25.
    settings.frameRate = m_FrameDuration > 0 ? static_cast<int>(10000000 / m_FrameDuration) : 30;
    settings.videoBitRate = VideoBitRate(m_SizeIndex, m_Quality);
    settings.withAudio = wav.IsOpen();
    if (wav.IsOpen()) {
        settings.sampleRate = static_cast<int>(wav.m_pFormat->nSamplesPerSec);
        settings.channels = wav.m_pFormat->nChannels;
        settings.bitsPerSample = wav.m_pFormat->wBitsPerSample;
        settings.audioBitRate =
            AudioBitRate(wav.m_pFormat->nSamplesPerSec, wav.m_pFormat->nChannels);
    }

    // Only a file this encoding creates may be removed after a failure: the video, and the
    // thumbnail, which is no use without its video.
    const bool existed = platform::EntryKind(wmvPath) != platform::FileKind::Missing;
    // Both questions must be asked before the encoder opens and the thumbnail is copied;
    // afterwards an old file and a new one look the same.
    const bool thumbnailExisted =
        !thumbnailPath.empty() && platform::EntryKind(thumbnailPath) != platform::FileKind::Missing;
    bool thumbnailMade = false;
    platform::CaptureEncoder encoder;
    std::string error;
    auto fail = [&](const std::string &line, E_CAPTURE_FAILURE why = E_CAPTURE_FAILURE_VIDEO_FILE) {
        // The line can hold a path with a percent sign, so it is passed as an argument and not as
        // the format.
        LogError("%s", line.c_str());
        failure = why;
        encoder.Abort();
        if (!existed && platform::EntryKind(wmvPath) == platform::FileKind::File) {
            platform::RemoveFile(wmvPath);
        }
        if (thumbnailMade && !thumbnailExisted &&
            platform::EntryKind(thumbnailPath) == platform::FileKind::File) {
            platform::RemoveFile(thumbnailPath);
        }
        return E_FAIL;
    };
    if (!encoder.Open(settings, error)) {
        return fail("CaptureEncoder.Open(" + wmvPath + ") " + error);
    }

    // Sound and frames are on one clock: the first frame is time 0 of both streams. The
    // recording is cut or led in with silence to begin there, by the two clock stamps (taken
    // modulo 2^32).
    uINT32 frameStamp = 0;
    uINT32 wavStamp = 0;
    AudioPlacement placement;
    const bool haveStart =
        !frames.empty() && ParseStamp(frames.front(), "@vyn-", ".jpg", frameStamp);
    if (!haveStart || !ParseStamp(recordings.front(), "@vyn-", ".wav", wavStamp)) {
        LogError("swscanf_s() failed.");
    } else if (wav.IsOpen()) {
        const std::int64_t rate = wav.m_pFormat->nSamplesPerSec;
        // The unsigned difference read as signed holds across the clock's wrap: frame stamp 100
        // and sound stamp 4294967196 give 200, a recording begun 200 ms before the first frame.
        // This is right while the stamps are less than 2^31 ms apart.
        const std::int64_t lead = static_cast<std::int32_t>(frameStamp - wavStamp);
        if (lead >= 0) {
            std::vector<std::uint8_t> skipped(wav.m_ByteRate);
            // Sound from before the first frame is read and dropped, at most a second at a time,
            // as the buffer holds one second: a lead of 2500 ms at 44100 Hz is 110250 samples,
            // read as 44100, 44100 and 22050.
            for (std::int64_t left = lead * rate / 1000; left > 0;) {
                std::int32_t bytes = 0;
                const std::int32_t count = static_cast<std::int32_t>(std::min(left, rate));
                // A read of no bytes has to end the loop, since `left` would not shrink any more.
                if (Failed(wav.Read(skipped.data(), count, &bytes)) || bytes == 0) {
                    break;
                }
                left -= bytes / static_cast<std::int32_t>(wav.m_BlockAlign);
            }
        } else {
            // The recording began after the first frame: a lead of -500 ms at 44100 Hz becomes
            // 22050 samples of silence.
            placement.leadSilence = -lead * rate / 1000;
        }
    }
    // The sound ends with the last frame's time on screen.
    uINT32 lastTick = 0;
    GetTickFromFilename(frames.back(), &lastTick);
    const std::int64_t frameTime =
        m_FrameDuration > 0 ? m_FrameDuration : 10000000 / std::max(settings.frameRate, 1);
    // Milliseconds times 10000 are units of 100 ns: a last tick of 2000 and a frame time of 333333
    // end the video at 20333333.
    const std::int64_t videoEnd = static_cast<std::int64_t>(lastTick) * 10000 + frameTime;
    // This reads the recording's format, so it may be called only while the recording is open;
    // both uses below test that first.
    const auto samplesAt = [&](std::int64_t time100ns) {
        return time100ns * static_cast<std::int64_t>(wav.m_pFormat->nSamplesPerSec) / 10000000;
    };

    // The thumbnail time is a clock stamp like the start frame's, and 0 means none is wanted. The
    // first later frame past it is taken: with start 1000 and time 1500, tick 400 (1400) is passed
    // over and tick 600 (1600) is copied. The copy is tried once, and its failure is only logged;
    // the video is still written.
    if (thumbnailTime != 0 && !thumbnailPath.empty() && haveStart) {
        for (const std::string &name : laterFrames) {
            uINT32 tick = 0;
            if (!GetTickFromFilename(name, &tick)) {
                if (static_cast<std::int32_t>(frameStamp + tick - thumbnailTime) > 0) {
                    if (CopyFileOver(frameFolder + name, thumbnailPath)) {
                        thumbnailMade = true;
                    } else {
                        LogError("thumbnail file copy failed.(%d)", errno);
                    }
                    break;
                }
            }
        }
    }

    ProgressScope progress(frames.size());
    for (const std::string &name : frames) {
        progress.Step();
        uINT32 tick = 0;
        GetTickFromFilename(name, &tick);
        // In milliseconds, 0 for a start frame. For a frame at 2000 the sound is written up to
        // 3000 ms, 132300 samples at 44100 Hz, but not past the video's end.
        const std::int64_t frameTime = static_cast<std::int64_t>(tick);
        // The sound runs a second ahead of the frames, as the file interleaves them.
        if (wav.IsOpen() && Failed(WriteAudioStream(wav, encoder, placement,
                                                    std::min(samplesAt((frameTime + 1000) * 10000),
                                                             samplesAt(videoEnd))))) {
            return fail("The capture was not encoded.");
        }
        // Read together with the error text: a skipped frame with a text ends the encoding, one
        // without is passed over and the loop goes on.
        bool skipped = false;
        if (!encoder.WriteVideoJpeg(frameFolder + name, frameTime * 10000, skipped, error)) {
            return fail("CaptureEncoder.WriteSample[VIDEO](" + std::to_string(frameTime) + ") " +
                        error);
        }
        // A frame that cannot be read would leave the video short of what was shown.
        if (skipped && !error.empty()) {
            return fail("CImage.Load(" + frameFolder + name + ") failed.(" + error + ")",
                        E_CAPTURE_FAILURE_WORK_FILES);
        }
    }
    // The last frame's turn has already brought the sound to a second past its tick or to the end,
    // so this adds samples only when a frame lasts longer than a second.
    if (wav.IsOpen() && Failed(WriteAudioStream(wav, encoder, placement, samplesAt(videoEnd)))) {
        return fail("The capture was not encoded.");
    }
    if (!encoder.Finish(error)) {
        return fail("CaptureEncoder.Flush() " + error);
    }
    // The inputs go only once the whole file is written.
    for (const std::string &name : frames) {
        platform::RemoveFile(frameFolder + name);
    }
    // A recording that could not be opened is not removed; it stays in the folder although the
    // video was written without it.
    if (wav.IsOpen()) {
        wav.Release();
        platform::RemoveFile(wavPath);
    }
    return S_OK;
}

} // namespace qorv
