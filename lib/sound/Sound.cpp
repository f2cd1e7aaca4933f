#include "sound/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <utility>

#include "UnZip.h"
#include "foundation/archive/ZipListing.h"
#include "sound/Acm.h"
#include "sound/QorvDirectSound.h"
#include "sound/WaveData.h"
#include "foundation/File.h"
#include "foundation/LoadAhead.h"
#include "foundation/LogQuiet.h"
#include "foundation/archive/UnZipServices.h"
#include "foundation/archive/ZipCodec.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/ReadCap.h"
#include "foundation/StringHelpers.h"
#include "foundation/QorvException.h"
#include "platform/FileQueries.h"
#include "platform/Folders.h"
#include "platform/OwnFile.h"
#include "platform/PathLayer.h"
#include "platform/ReleaseLater.h"
#include "platform/ReadOpen.h"
#include "platform/audio/FilePcmSource.h"
#include "platform/audio/G711.h"
#include "platform/audio/Mixer.h"

namespace qorv {

namespace {

typedef std::lock_guard<std::recursive_mutex> SoundGuard;

const int kLevelError = 1;
const int kLevelWarning = 3;

// Turns command recording off for a compound operation and on again however it ends.
class CommandUpdateOff {
public:
    explicit CommandUpdateOff(Sound &sound) : m_sound(sound) {
        m_sound.SetSoundCommandUpdate(false);
    }
    ~CommandUpdateOff() { m_sound.SetSoundCommandUpdate(true); }
    CommandUpdateOff(const CommandUpdateOff &) = delete;
    CommandUpdateOff &operator=(const CommandUpdateOff &) = delete;

private:
    Sound &m_sound;
};

// The type the first bytes of a sound say: a RIFF WAVE header, or an MP3's ID3 tag or first
// frame's sync bits (the decoder checks the rest).
E_SOUND_FILE_TYPE ContentType(const unsigned char *head, std::size_t size) {
    if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        return E_SOUND_FILE_TYPE_WAV;
    }
    if (size >= 3 &&
        (std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0))) {
        return E_SOUND_FILE_TYPE_MP3;
    }
    return E_SOUND_FILE_TYPE_NONE;
}

// The PCM of a WAVE past this size plays from its file a window at a time: read whole, a long
// one would hold the frame that opens it for seconds and stay in memory all the while.
const std::uint64_t kStreamFromBytes = 8u * 1024 * 1024;
const std::size_t kStreamWindowBytes = 256 * 1024;

// The type a file's name says.
E_SOUND_FILE_TYPE TypeByName(const CHAR8 *fileName) {
    if (fileName == nullptr || fileName[0] == '\0') {
        return E_SOUND_FILE_TYPE_NONE;
    }
    if (HasExtensionA(fileName, ".wav")) {
        return E_SOUND_FILE_TYPE_WAV;
    }
    if (HasExtensionA(fileName, ".mp3")) {
        return E_SOUND_FILE_TYPE_MP3;
    }
    return E_SOUND_FILE_TYPE_OTHER;
}

// A file of ours in the temporary folder, removed when the last holder lets it go. A sound that
// plays from it holds it open, so it may go as soon as the sound has opened it.
class UnpackedFile {
public:
    explicit UnpackedFile(std::string path) : m_path(std::move(path)) {}
    ~UnpackedFile() { platform::RemoveFile(m_path); }
    UnpackedFile(const UnpackedFile &) = delete;
    UnpackedFile &operator=(const UnpackedFile &) = delete;
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
};

// What an MP3 opened ahead of its line still holds when nothing took it: a decode of minutes,
// or the bytes of a stream, go back to the system off the drawing thread.
void ReleaseMp3(std::unique_ptr<Acm> &acm) {
    if (acm != nullptr && acm->GetPcmDataSize() >= kStreamFromBytes) {
        platform::ReleaseLater(std::shared_ptr<Acm>(std::move(acm)));
    }
}

// The sound member of an archive as its line loads it: the bytes, their type and the name the
// log gives them.
struct ArchiveSound {
    platform::PcmBytes bytes;
    E_SOUND_FILE_TYPE type = E_SOUND_FILE_TYPE_NONE;
    CSTRING typeName;
    // A WAVE read ahead: its samples at the front of `bytes`, what its header said.
    bool pcmReady = false;
    uINT32 freq = 0, bits = 0, channels = 0;
    WaveData::Report report;
    // A long WAVE unpacked ahead into a file of its own, its samples where `layout` says: it
    // plays from there as a WAVE file on disk does, and the file goes with the sound.
    std::shared_ptr<UnpackedFile> unpacked;
    WaveData::Layout layout;
    // A WAVE refused ahead: told already, nothing to load.
    bool refused = false;
    // An MP3 opened ahead (`mp3Opened`: its open succeeded).
    std::unique_ptr<Acm> mp3;
    bool mp3Opened = false;

    ArchiveSound() = default;
    ArchiveSound(const ArchiveSound &) = delete;
    ArchiveSound &operator=(const ArchiveSound &) = delete;
    ~ArchiveSound() {
        // Dropped by the line (taken) or by a cancel, on the drawing thread: whatever big is
        // left goes on a thread of its own.
        if (bytes.capacity() >= kStreamFromBytes) {
            platform::ReleaseLater(std::make_shared<platform::PcmBytes>(std::move(bytes)));
        }
        if (unpacked != nullptr) {
            platform::ReleaseLater(std::move(unpacked));
        }
        ReleaseMp3(mp3);
    }
};

// How a member unpacked to a file of its own ended.
enum class UnpackToFile {
    kDone,      // the file holds the member, a RIFF WAVE
    kNotWave,   // the member is no WAVE: it is read into memory as before
    kNoRoom,    // no file of ours could be made or written: the same
    kFailed,    // the member's data is broken: told
    kCancelled, // the read was cancelled
};

// Unpacks `entry`, a WAVE by its first bytes, into a new file of ours in the temporary folder a
// piece at a time, so that a long sound is never held in memory whole; `cancelled` stops it
// within a piece.
UnpackToFile UnpackWaveToFile(UnZip &unzip, const CHAR8 *fileName, const ZipFileEntry &entry,
                              const std::atomic<bool> &cancelled,
                              std::shared_ptr<UnpackedFile> &file) {
    const std::string path = platform::CreateTemporaryFile("sound-");
    if (path.empty()) {
        return UnpackToFile::kNoRoom;
    }
    std::shared_ptr<UnpackedFile> made = std::make_shared<UnpackedFile>(path);
    std::string error;
    std::FILE *out = platform::OpenOwnStream(path, error);
    if (out == nullptr) {
        return UnpackToFile::kNoRoom;
    }
    unsigned char head[12] = {};
    std::size_t headSize = 0;
    bool notWave = false;
    bool noRoom = false;
    const ZipSink sink = [&](const uCHAR8 *data, std::size_t size) {
        if (cancelled.load()) {
            return false;
        }
        if (headSize < sizeof head) {
            const std::size_t more = std::min(size, sizeof head - headSize);
            std::memcpy(head + headSize, data, more);
            headSize += more;
            if (headSize == sizeof head && ContentType(head, headSize) != E_SOUND_FILE_TYPE_WAV) {
                notWave = true;
                return false;
            }
        }
        if (std::fwrite(data, 1, size, out) != size) {
            noRoom = true;
            return false;
        }
        return true;
    };
    bool unpacked = false;
    std::vector<LogQuiet::Line> told;
    {
        // What it tells of a piece refused here is not the member's fault.
        LogQuiet quiet;
        unpacked = unzip.UnpackZipFileEntry(fileName, entry, sink);
        told = quiet.Take();
    }
    if (std::fclose(out) != 0) {
        noRoom = true;
    }
    if (cancelled.load()) {
        return UnpackToFile::kCancelled;
    }
    if (notWave || (unpacked && headSize < sizeof head)) {
        return UnpackToFile::kNotWave;
    }
    if (noRoom) {
        return UnpackToFile::kNoRoom;
    }
    if (!unpacked) {
        LogQuiet::Tell(told);
        return UnpackToFile::kFailed;
    }
    file = std::move(made);
    return UnpackToFile::kDone;
}

// A long WAVE member unpacked to `sound.unpacked`: its chunks walked in the file, and its samples
// read into memory when they are few after all. False when it is to be read into memory.
bool LocateUnpackedWave(ArchiveSound &sound) {
    std::ifstream in;
    platform::OpenReadStream(in, sound.unpacked->Path(), std::ios::binary | std::ios::ate);
    const std::streamoff size = in.is_open() ? static_cast<std::streamoff>(in.tellg()) : -1;
    const RiffChunkWalker::ReadFunction read = [&in](std::uint64_t offset, void *out,
                                                     std::uint64_t bytes) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(static_cast<char *>(out), static_cast<std::streamsize>(bytes));
        return in.gcount() == static_cast<std::streamsize>(bytes);
    };
    if (size <= 0) {
        sound.unpacked.reset();
        return false;
    }
    if (!WaveData::Locate(read, static_cast<std::uint64_t>(size), sound.layout, &sound.report)) {
        // Told here, as its line would tell it, under the member's name.
        Log(__FILE__, __LINE__)(kLevelWarning, "Sound: The WAVE data is refused. [%s] %s",
                                sound.typeName.c_str(), sound.report.reason.c_str());
        sound.refused = true;
        sound.unpacked.reset();
        return true;
    }
    if (sound.layout.dataSize > kStreamFromBytes) {
        return true; // played from the file
    }
    // A long member of few samples (a big chunk beside them): they are held, as in a file.
    sound.bytes.resize(sound.layout.dataSize);
    if (sound.layout.dataSize > 0 &&
        !read(sound.layout.dataOffset, sound.bytes.data(), sound.layout.dataSize)) {
        sound.bytes.clear();
        sound.unpacked.reset();
        return false;
    }
    platform::G711::Expand(sound.layout.coding, sound.bytes);
    sound.freq = sound.layout.freq;
    sound.bits = sound.layout.bits;
    sound.channels = sound.layout.channels;
    sound.pcmReady = true;
    sound.unpacked.reset();
    return true;
}

// The most of a member unpacked to learn what it holds: a sound is told by its first bytes.
const std::size_t kSniffBytes = 64 * 1024;

// Whether the member `entry`, larger than kSniffBytes, begins as no sound does: then only its
// head is unpacked, into `sound.bytes` (typed by the member's name), and the line refuses it by
// those bytes as it would the whole, which is never unpacked (a small archive may hold a
// member of hundreds of megabytes).
bool SniffedNoSound(UnZip &unzip, const CHAR8 *fileName, const ZipFileEntry &entry,
                    ArchiveSound &sound) {
    if (entry.descriptor.uncompressedSize <= kSniffBytes) {
        return false;
    }
    std::vector<std::uint8_t> head;
    head.reserve(kSniffBytes);
    const ZipSink sink = [&head](const uCHAR8 *data, std::size_t size) {
        const std::size_t more = std::min(size, kSniffBytes - head.size());
        head.insert(head.end(), data, data + more);
        return head.size() < kSniffBytes;
    };
    {
        // The unpacking stopped here is no fault of the member's.
        LogQuiet quiet;
        unzip.UnpackZipFileEntry(fileName, entry, sink);
    }
    if (head.size() < kSniffBytes ||
        ContentType(head.data(), head.size()) != E_SOUND_FILE_TYPE_NONE) {
        return false; // a sound, or a member whose data is broken: unpacked whole, and told
    }
    sound.bytes.assign(head.begin(), head.end());
    sound.type = TypeByName(sound.typeName.c_str());
    return true;
}

// The member AnalyzeSoundInZipFile names, unpacked alone: the other members stay packed. It is
// the first member of that file name, its case aside, that may be unpacked. Read ahead
// (`cancelled` given), a long WAVE is unpacked to a file of its own instead of into memory.
void ReadArchiveSound(const CHAR8 *fileName, ArchiveSound &sound,
                      const std::atomic<bool> *cancelled = nullptr) {
    sound.typeName = fileName;
    UnZip unzip;
    CSTRING member;
    if (!unzip.AnalyzeSoundInZipFile(fileName, member, E_PATH_TYPE_FILE_NAME)) {
        return;
    }
    const std::shared_ptr<const ZipListing> listing = ZipListing::Of(fileName, 3);
    if (!listing) {
        return;
    }
    const std::vector<ZipFileEntry> &entries = listing->Entries();
    const ZipFileEntry *named = nullptr;
    for (const ZipFileEntry &entry : entries) {
        if (entry.fileNameA == member) {
            named = &entry;
            break;
        }
    }
    const ZipFileEntry *chosen = nullptr;
    for (const ZipFileEntry &entry : entries) {
        if (named != nullptr && entry.refusedReason.empty() && !entry.extractedPathA.empty() &&
            UnZipEqualsIgnoreCase(entry.fileNameW, named->fileNameW)) {
            chosen = &entry;
            break;
        }
    }
    if (chosen == nullptr) {
        return;
    }
    if (cancelled != nullptr && chosen->descriptor.uncompressedSize > kStreamFromBytes) {
        switch (UnpackWaveToFile(unzip, fileName, *chosen, *cancelled, sound.unpacked)) {
        case UnpackToFile::kDone:
            sound.type = E_SOUND_FILE_TYPE_WAV;
            sound.typeName = CSTRING(fileName) + ":" + member;
            if (LocateUnpackedWave(sound)) {
                return;
            }
            break;
        case UnpackToFile::kFailed:
        case UnpackToFile::kCancelled:
            return;
        case UnpackToFile::kNotWave:
        case UnpackToFile::kNoRoom:
            break;
        }
        sound.type = E_SOUND_FILE_TYPE_NONE;
        sound.typeName = fileName;
    }
    sound.typeName = CSTRING(fileName) + ":" + member;
    if (SniffedNoSound(unzip, fileName, *chosen, sound)) {
        return;
    }
    sound.typeName = fileName;
    std::unique_ptr<CHAR8[]> data;
    std::size_t size = 0;
    if (!unzip.ExtractZipFileEntry(fileName, *chosen, data, size) || size == 0) {
        return;
    }
    sound.bytes.assign(reinterpret_cast<const std::uint8_t *>(data.get()),
                       reinterpret_cast<const std::uint8_t *>(data.get()) + size);
    data.reset();
    sound.type = ContentType(sound.bytes.data(), sound.bytes.size());
    if (sound.type == E_SOUND_FILE_TYPE_NONE) {
        sound.type = TypeByName(member.c_str());
    }
    sound.typeName = CSTRING(fileName) + ":" + member;
}

// An MP3 file read and opened ahead of its line (Mp3Read).
struct PreparedMp3 {
    std::unique_ptr<Acm> acm = std::make_unique<Acm>();
    bool opened = false;

    PreparedMp3() = default;
    PreparedMp3(const PreparedMp3 &) = delete;
    PreparedMp3 &operator=(const PreparedMp3 &) = delete;
    ~PreparedMp3() { ReleaseMp3(acm); }
};

const uINT32 kWaitPlay = 1;
const uINT32 kWaitPlayFile = 2;
const uINT32 kWaitFade = 4;

} // namespace

long long ArchiveSoundWeight(const std::string &, const std::string &name) {
    if (!IsArchiveFileA(name.c_str())) {
        return 0; // nothing to unpack
    }
    // A member may unpack to many times its packed size. The listing tells nothing here: the
    // line tells what is wrong with the archive when it reads it.
    // An archive of many members is listed on a worker too.
    if (!ZipListing::Quick(name.c_str(), 3)) {
        return LoadAhead::kLeastBytes;
    }
    LogQuiet quiet;
    long long largest = 0;
    if (const std::shared_ptr<const ZipListing> listing = ZipListing::Of(name.c_str(), 3)) {
        for (const ZipFileEntry &entry : listing->Entries()) {
            largest = std::max(largest, static_cast<long long>(entry.descriptor.uncompressedSize));
        }
    }
    return largest;
}

LoadAhead::Work ArchiveSoundRead(irr::scene::ISceneManager *) {
    return [](const std::string &, const std::string &name,
              const std::atomic<bool> &cancelled) -> LoadAhead::Result {
        if (!IsArchiveFileA(name.c_str())) {
            return nullptr;
        }
        std::shared_ptr<ArchiveSound> sound = std::make_shared<ArchiveSound>();
        ReadArchiveSound(name.c_str(), *sound, &cancelled);
        if (cancelled.load()) {
            return nullptr;
        }
        // A WAVE's samples move to the front of its bytes here, as its line would move them;
        // one its line would refuse is left to the line, which tells why. An MP3 is opened here
        // (scanned, or decoded whole), as its line would open it.
        const uCHAR8 *pcm = nullptr;
        uINT32 pcmSize = 0;
        platform::G711::Coding coding = platform::G711::Coding::kLinear;
        if (sound->unpacked != nullptr || sound->pcmReady || sound->refused ||
            sound->bytes.empty() || sound->bytes.size() > std::numeric_limits<uINT32>::max()) {
            // played from its file, ready, told, or left to the line
        } else if (sound->type == E_SOUND_FILE_TYPE_WAV &&
                   WaveData::Read(sound->bytes.data(), sound->bytes.size(), pcm, pcmSize,
                                  sound->freq, sound->bits, sound->channels, &sound->report,
                                  &coding)) {
            std::memmove(sound->bytes.data(), pcm, pcmSize);
            sound->bytes.resize(pcmSize);
            platform::G711::Expand(coding, sound->bytes);
            sound->pcmReady = true;
        } else if (sound->type == E_SOUND_FILE_TYPE_MP3) {
            sound->mp3 = std::make_unique<Acm>();
            sound->mp3Opened = sound->mp3->OpenMp3File(sound->bytes);
            // What the stream did not take is no longer needed.
            platform::PcmBytes().swap(sound->bytes);
        }
        return sound;
    };
}

LoadAhead::Work Mp3Read(irr::scene::ISceneManager *) {
    return [](const std::string &, const std::string &name,
              const std::atomic<bool> &cancelled) -> LoadAhead::Result {
        // Only what the line would read and open whole: anything else it reads itself.
        File file(name.c_str(), std::ios::in | std::ios::binary | std::ios::ate);
        if (!file.is_open()) {
            return nullptr;
        }
        const std::streamoff end = file.tellg();
        if (end <= 0 || static_cast<std::uint64_t>(end) > ReadCapBytes(E_READ_KIND_SOUND) ||
            static_cast<std::uint64_t>(end) > std::numeric_limits<uINT32>::max()) {
            return nullptr;
        }
        unsigned char head[12] = {};
        file.seekg(0);
        file.read(reinterpret_cast<char *>(head), sizeof head);
        if (file.gcount() != static_cast<std::streamsize>(sizeof head) ||
            ContentType(head, sizeof head) != E_SOUND_FILE_TYPE_MP3) {
            return nullptr;
        }
        platform::PcmBytes bytes;
        platform::ReserveInLargePages(bytes, static_cast<std::size_t>(end));
        bytes.resize(static_cast<std::size_t>(end));
        file.clear();
        file.seekg(0);
        // In pieces, to end soon once the line is gone.
        const std::streamoff kPiece = 4 << 20;
        for (std::streamoff at = 0; at < end; at += kPiece) {
            const std::streamoff piece = std::min(kPiece, end - at);
            file.read(reinterpret_cast<char *>(bytes.data()) + at, piece);
            if (cancelled.load() || file.gcount() != piece) {
                return nullptr;
            }
        }
        if (cancelled.load()) {
            return nullptr;
        }
        std::shared_ptr<PreparedMp3> prepared = std::make_shared<PreparedMp3>();
        prepared->opened = prepared->acm->OpenMp3File(bytes);
        return prepared;
    };
}

std::vector<Sound *> Sound::m_Sounds;
QorvDirectSound *Sound::m_pSoundController = nullptr;
long Sound::m_MasterVolumeNow = 100;
long Sound::m_MasterVolumeMin = 0;
long Sound::m_MasterVolumeMax = 100;
long Sound::m_MasterVolumeLast = 0;

std::recursive_mutex &Sound::Lock() {
    static std::recursive_mutex mutex;
    return mutex;
}

Sound::Sound(const QorvObjectArgument &argument)
    : QorvObject(argument), m_BufferNumber(0), m_HasBufferNumber(false), m_DataLoaded(false),
      m_Frequency(0), m_Channels(0), m_Bits(0), m_Status(E_SOUND_STATUS_STOP), m_StartOffset(0),
      m_EndOffset(0), m_RepeatCount(1), m_FadeTarget(0.0), m_FadeCurrent(0.0), m_FadeStep(0.0),
      m_CommandKind(E_SOUND_COMMAND_NONE), m_CommandUpdate(true), m_WaitingState(0),
      m_PlayAsync(false), m_PlayFileAsync(false), m_FadeAsync(false) {
    QORV_TRY
    SoundGuard guard(Lock());
    SetQorvObjectClass(E_QORVOBJECT_CLASS_SOUND);
    SetBufferNumber();
    m_Sounds.push_back(this);
    QORV_CATCH("Sound::Sound(const QorvObjectArgument &argument)")
}

Sound::~Sound() {
    try {
        SoundGuard guard(Lock());
        Stop();
        const auto it = std::find(m_Sounds.begin(), m_Sounds.end(), this);
        if (it != m_Sounds.end()) {
            m_Sounds.erase(it);
        }
        UnsetBufferNumber();
    } catch (...) {
        // A destructor throws nothing; the device has logged its own failure.
    }
}

// ---- buffer number, status and fields ----

bool Sound::SetBufferNumber() {
    if (m_HasBufferNumber) {
        return true;
    }
    if (m_pSoundController != nullptr) {
        m_BufferNumber = m_pSoundController->GetUsefulSecondaryBuffer();
        m_HasBufferNumber = true;
    }
    return m_HasBufferNumber;
}

bool Sound::UnsetBufferNumber() {
    if (m_HasBufferNumber && m_pSoundController != nullptr) {
        m_pSoundController->NotUseSecondaryBuffer(m_BufferNumber);
        m_HasBufferNumber = false;
    }
    return true;
}

uINT32 Sound::GetBufferNumber() const {
    SoundGuard guard(Lock());
    return m_BufferNumber;
}

bool Sound::HasBufferNumber() const {
    SoundGuard guard(Lock());
    return m_HasBufferNumber;
}

bool Sound::IsDataLoaded() const {
    SoundGuard guard(Lock());
    return m_DataLoaded;
}

void Sound::SetStateDataLoad(bool loaded) {
    SoundGuard guard(Lock());
    m_DataLoaded = loaded;
}

E_SOUND_STATUS Sound::GetStatus() const {
    SoundGuard guard(Lock());
    return m_HasBufferNumber ? m_Status : E_SOUND_STATUS_NONE;
}

bool Sound::SetStatus(E_SOUND_STATUS status) {
    SoundGuard guard(Lock());
    if (!m_HasBufferNumber || status < E_SOUND_STATUS_STOP || status >= E_SOUND_STATUS_NONE) {
        return false;
    }
    m_Status = status;
    return true;
}

uINT32 Sound::GetStartOffset() const {
    SoundGuard guard(Lock());
    return m_StartOffset;
}

void Sound::SetStartOffset(uINT32 offset) {
    SoundGuard guard(Lock());
    m_StartOffset = offset;
}

uINT32 Sound::GetEndOffset() const {
    SoundGuard guard(Lock());
    return m_EndOffset;
}

void Sound::SetEndOffset(uINT32 offset) {
    SoundGuard guard(Lock());
    m_EndOffset = offset;
}

std::int32_t Sound::GetRepeatCount() const {
    SoundGuard guard(Lock());
    return m_RepeatCount;
}

void Sound::SetRepeatCount(std::int32_t count) {
    SoundGuard guard(Lock());
    m_RepeatCount = count;
}

void Sound::DecrementRepeatCount() {
    SoundGuard guard(Lock());
    --m_RepeatCount;
}

E_SOUND_COMMAND_KIND Sound::GetCommandKind() const {
    SoundGuard guard(Lock());
    return m_CommandKind;
}

bool Sound::GetSoundCommandUpdate() const {
    SoundGuard guard(Lock());
    return m_CommandUpdate;
}

void Sound::SetSoundCommandUpdate(bool update) {
    SoundGuard guard(Lock());
    m_CommandUpdate = update;
}

uINT32 Sound::GetFrequency() const {
    SoundGuard guard(Lock());
    return m_Frequency;
}

uINT32 Sound::GetBits() const {
    SoundGuard guard(Lock());
    return m_Bits;
}

uINT32 Sound::GetChannels() const {
    SoundGuard guard(Lock());
    return m_Channels;
}

bool Sound::SetCommandKind(E_SOUND_COMMAND_KIND kind) {
    if (!m_CommandUpdate) {
        return false;
    }
    m_CommandKind = kind;
    switch (kind) {
    case E_SOUND_COMMAND_PLAY:
        m_WaitingState |= kWaitPlay;
        break;
    case E_SOUND_COMMAND_PLAYFILE:
        m_WaitingState |= kWaitPlayFile;
        break;
    case E_SOUND_COMMAND_FADE:
        m_WaitingState |= kWaitFade;
        break;
    case E_SOUND_COMMAND_STOP:
        m_WaitingState = 0;
        break;
    default:
        break;
    }
    return true;
}

bool Sound::ClearFadeFunction() {
    m_FadeStep = 0.0;
    m_WaitingState &= ~kWaitFade;
    return true;
}

void Sound::SetPlayAsync(bool wait) {
    SoundGuard guard(Lock());
    m_PlayAsync = wait;
}

void Sound::SetPlayFileAsync(bool wait) {
    SoundGuard guard(Lock());
    m_PlayFileAsync = wait;
}

void Sound::SetFadeAsync(bool wait) {
    SoundGuard guard(Lock());
    m_FadeAsync = wait;
}

bool Sound::GetPlayAsync() const {
    SoundGuard guard(Lock());
    return m_PlayAsync;
}

bool Sound::GetPlayFileAsync() const {
    SoundGuard guard(Lock());
    return m_PlayFileAsync;
}

bool Sound::GetFadeAsync() const {
    SoundGuard guard(Lock());
    return m_FadeAsync;
}

bool Sound::IsWaitingStatePlay() const {
    SoundGuard guard(Lock());
    return (m_WaitingState & kWaitPlay) != 0;
}

bool Sound::IsWaitingStatePlayFile() const {
    SoundGuard guard(Lock());
    return (m_WaitingState & kWaitPlayFile) != 0;
}

bool Sound::IsWaitingStateFade() const {
    SoundGuard guard(Lock());
    return (m_WaitingState & kWaitFade) != 0;
}

// ---- play range ----

uINT32 Sound::GetSizeByPlayTime(FLOAT32 seconds) const {
    if (!m_DataLoaded) {
        return 0;
    }
    const DOUBLE64 bytes = static_cast<DOUBLE64>(m_Frequency) * m_Bits * m_Channels / 8.0 *
                           static_cast<DOUBLE64>(seconds);
    // A negative or huge time must not reach the unsigned cast.
    if (!(bytes > 0.0)) {
        return 0;
    }
    if (bytes >= static_cast<DOUBLE64>(std::numeric_limits<uINT32>::max())) {
        return std::numeric_limits<uINT32>::max();
    }
    return static_cast<uINT32>(bytes);
}

bool Sound::SetFromToRepeat(FLOAT32 from, FLOAT32 to, uINT32 repeat) {
    if (!m_HasBufferNumber) {
        return false;
    }
    const uINT32 max =
        m_pSoundController != nullptr ? m_pSoundController->GetMaxPosition(m_BufferNumber) : 0;
    const uINT32 fromBytes = GetSizeByPlayTime(from);
    const uINT32 toBytes = GetSizeByPlayTime(to);
    m_StartOffset = std::min(fromBytes, max);
    m_EndOffset = fromBytes > toBytes ? 0 : std::min(toBytes, max);
    m_RepeatCount = repeat == 0 ? -1 : static_cast<std::int32_t>(repeat);
    return true;
}

DOUBLE64 Sound::PlaySeconds(FLOAT32 from, FLOAT32 to, uINT32 repeat) const {
    SoundGuard guard(Lock());
    const DOUBLE64 perSecond = static_cast<DOUBLE64>(m_Frequency) * m_Bits * m_Channels / 8.0;
    if (!m_DataLoaded || !m_HasBufferNumber || m_pSoundController == nullptr ||
        !(perSecond > 0.0)) {
        return 0.0;
    }
    // The counts SetFromToRepeat keeps: a count that is no positive signed one plays for ever.
    if (static_cast<std::int32_t>(repeat) <= 0) {
        return HUGE_VAL;
    }
    const uINT32 max = m_pSoundController->GetMaxPosition(m_BufferNumber);
    const uINT32 fromBytes = GetSizeByPlayTime(from);
    const uINT32 toBytes = GetSizeByPlayTime(to);
    const uINT32 start = std::min(fromBytes, max);
    const uINT32 end = fromBytes > toBytes || toBytes == 0 ? max : std::min(toBytes, max);
    const DOUBLE64 pass = end > start ? static_cast<DOUBLE64>(end - start) / perSecond : 0.0;
    return pass * static_cast<DOUBLE64>(repeat);
}

DOUBLE64 Sound::SecondsLeft() const {
    SoundGuard guard(Lock());
    const DOUBLE64 perSecond = static_cast<DOUBLE64>(m_Frequency) * m_Bits * m_Channels / 8.0;
    if ((m_Status != E_SOUND_STATUS_PLAY && m_Status != E_SOUND_STATUS_PAUSE) ||
        m_pSoundController == nullptr || !(perSecond > 0.0)) {
        return 0.0;
    }
    if (m_RepeatCount < 0) {
        return HUGE_VAL;
    }
    const uINT32 max = m_pSoundController->GetMaxPosition(m_BufferNumber);
    const uINT32 end = m_EndOffset != 0 ? std::min(m_EndOffset, max) : max;
    const uINT32 start = std::min(m_StartOffset, end);
    const uINT32 at = std::min<uINT32>(m_pSoundController->GetPosition(m_BufferNumber), end);
    // The count holds the round that plays.
    const DOUBLE64 rounds = m_RepeatCount > 1 ? static_cast<DOUBLE64>(m_RepeatCount - 1) : 0.0;
    return (static_cast<DOUBLE64>(end - at) + rounds * static_cast<DOUBLE64>(end - start)) /
           perSecond;
}

// ---- loading ----

E_SOUND_FILE_TYPE Sound::GetSoundFileType(const CHAR8 *fileName) const {
    return TypeByName(fileName);
}

bool Sound::ReadWaveData(uCHAR8 *wavData, std::uint64_t length, uCHAR8 *&pcmData,
                         uINT32 &pcmDataSize, uINT32 &freq, uINT32 &bits, uINT32 &channels,
                         const CHAR8 *fileName, WaveData::Report &report,
                         platform::G711::Coding &coding) {
    const uCHAR8 *pcm = pcmData;
    const bool parsed =
        WaveData::Read(wavData, length, pcm, pcmDataSize, freq, bits, channels, &report, &coding);
    pcmData = const_cast<uCHAR8 *>(pcm);
    if (!parsed) {
        Log(__FILE__, __LINE__)(kLevelWarning, "Sound: The WAVE data is refused. [%s] %s", fileName,
                                report.reason.c_str());
    }
    return parsed;
}

void Sound::ReportWaveLoad(bool loaded, const WaveData::Report &report, const CHAR8 *fileName,
                           uINT32 pcmSize) const {
    // A silent sound would leave no trace otherwise: one line for a refusal or a cut.
    if (!loaded) {
        Log(__FILE__, __LINE__)(kLevelWarning,
                                "Sound: The WAVE data is refused by the sound device. "
                                "[%s] %u bytes, %u Hz, %u bits, %u channels",
                                fileName, pcmSize, m_Frequency, m_Bits, m_Channels);
    } else if (report.shortened) {
        Log(__FILE__, __LINE__)(kLevelWarning, "Sound: The WAVE data is cut short. [%s] %s",
                                fileName, report.reason.c_str());
    }
}

void Sound::LoadWavePcm(platform::PcmBytes &pcm, const WaveData::Report &report,
                        const CHAR8 *name) {
    const uINT32 pcmSize = static_cast<uINT32>(pcm.size());
    if (m_pSoundController->LoadPcmBytes(m_BufferNumber, std::move(pcm), m_Frequency, m_Bits,
                                         m_Channels)) {
        m_DataLoaded = true;
        m_Status = E_SOUND_STATUS_LOADED;
    }
    ReportWaveLoad(m_DataLoaded, report, name, pcmSize);
}

bool Sound::LoadFileData(platform::PcmBytes &bytes, E_SOUND_FILE_TYPE type, const CHAR8 *name) {
    if (bytes.empty()) {
        Log(__FILE__, __LINE__)(kLevelWarning, "Sound: No sound data was read. [%s]", name);
        return false;
    }
    if (bytes.size() > std::numeric_limits<uINT32>::max()) {
        Log(__FILE__, __LINE__)(kLevelWarning, "Sound: The file is too large. [%s]", name);
        return false;
    }
    const uINT32 size = static_cast<uINT32>(bytes.size());
    if (type == E_SOUND_FILE_TYPE_WAV) {
        uCHAR8 *pcm = nullptr;
        uINT32 pcmSize = 0;
        WaveData::Report report;
        platform::G711::Coding coding = platform::G711::Coding::kLinear;
        if (ReadWaveData(bytes.data(), size, pcm, pcmSize, m_Frequency, m_Bits, m_Channels, name,
                         report, coding) &&
            m_pSoundController != nullptr) {
            // The samples move to the front of the file's own bytes, which the buffer takes:
            // a WAVE is held once, never copied beside itself.
            std::memmove(bytes.data(), pcm, pcmSize);
            bytes.resize(pcmSize);
            platform::G711::Expand(coding, bytes);
            LoadWavePcm(bytes, report, name);
        }
    } else if (type == E_SOUND_FILE_TYPE_MP3) {
        Acm acm;
        const bool opened = acm.OpenMp3File(bytes);
        LoadMp3(acm, opened);
    }
    return m_DataLoaded;
}

bool Sound::LoadMp3(Acm &acm, bool opened) {
    {
        if (opened) {
            if (acm.GetPcmDataSize() > 0) {
                m_Frequency = acm.GetPcmFrequency();
                m_Bits = acm.GetPcmBits();
                m_Channels = acm.GetPcmChannels();
                // A long file decodes while it plays (only a window of it in memory); a short
                // one's decoded PCM moves into the sound buffer.
                bool loaded = false;
                if (m_pSoundController == nullptr) {
                    loaded = false;
                } else if (acm.IsStream()) {
                    loaded = m_pSoundController->LoadPcmStream(m_BufferNumber, acm.TakeStream(),
                                                               m_Frequency, m_Bits, m_Channels);
                } else {
                    platform::PcmBytes pcm;
                    loaded = acm.TakePcm(pcm) &&
                             m_pSoundController->LoadPcmBytes(m_BufferNumber, std::move(pcm),
                                                              m_Frequency, m_Bits, m_Channels);
                }
                if (loaded) {
                    m_DataLoaded = true;
                    m_Status = E_SOUND_STATUS_LOADED;
                }
            }
        }
    }
    return m_DataLoaded;
}

E_SOUND_FILE_TYPE Sound::TypeOfContent(File &file, const CHAR8 *fileName) {
    unsigned char head[12] = {};
    file.seekg(0);
    file.read(reinterpret_cast<char *>(head), sizeof head);
    const std::streamsize got = file.gcount();
    file.clear();
    const E_SOUND_FILE_TYPE type = ContentType(head, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (type != E_SOUND_FILE_TYPE_NONE) {
        return type;
    }
    // The line that names it is told what the file is not, in the words of the type its name
    // promised where it promised one.
    const E_SOUND_FILE_TYPE named = GetSoundFileType(fileName);
    if (named == E_SOUND_FILE_TYPE_WAV) {
        Log(__FILE__, __LINE__)(kLevelWarning, "Sound: The WAVE data is refused. [%s] %s", fileName,
                                "The file does not begin with a RIFF WAVE header.");
    } else if (named == E_SOUND_FILE_TYPE_MP3) {
        Log(__FILE__, __LINE__)(kLevelWarning,
                                "Sound: The file is no MP3: it begins with neither an ID3 tag nor "
                                "a frame header. [%s]",
                                fileName);
    } else {
        Log(__FILE__, __LINE__)(kLevelWarning,
                                "Sound: The file is no sound: it begins with neither a RIFF WAVE "
                                "header, an ID3 tag nor an MP3 frame header. [%s]",
                                fileName);
    }
    return E_SOUND_FILE_TYPE_NONE;
}

bool Sound::OpenSoundFile(const CHAR8 *fileName) {
    File file(fileName, std::ios::in | std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
        // A folder, a FIFO or an unreadable file was told by its open, as what it is.
        if (file.Refusal() == platform::ReadRefusal::Missing)
            Log(__FILE__, __LINE__)(kLevelError, "Sound: The file is not found. [%s]", fileName);
        return false;
    }
    // Size and head first: a file it would refuse is never read.
    const std::streamoff end = file.tellg();
    if (end > 0 &&
        !WithinReadCap(static_cast<std::uint64_t>(end), E_READ_KIND_SOUND, "Sound", fileName)) {
        return false;
    }
    platform::PcmBytes bytes;
    if (end <= 0) {
        return LoadFileData(bytes, E_SOUND_FILE_TYPE_NONE, fileName);
    }
    const E_SOUND_FILE_TYPE type = TypeOfContent(file, fileName);
    if (type == E_SOUND_FILE_TYPE_WAV) {
        return OpenWaveFile(file, static_cast<std::uint64_t>(end), fileName);
    }
    if (type != E_SOUND_FILE_TYPE_MP3) {
        return false;
    }
    // Read and opened ahead of the line (Mp3Read), else now.
    if (std::shared_ptr<PreparedMp3> prepared =
            LoadAhead::Take<PreparedMp3>(kMp3Read, platform::SystemPathNarrow(fileName))) {
        return LoadMp3(*prepared->acm, prepared->opened);
    }
    platform::ReserveInLargePages(bytes, static_cast<std::size_t>(end));
    bytes.resize(static_cast<std::size_t>(end));
    file.seekg(0);
    file.read(reinterpret_cast<char *>(bytes.data()), end);
    if (file.gcount() != end) {
        bytes.clear();
    }
    return LoadFileData(bytes, type, fileName);
}

bool Sound::OpenWaveFile(File &file, std::uint64_t size, const CHAR8 *fileName) {
    const RiffChunkWalker::ReadFunction readAt = [&file](std::uint64_t offset, void *out,
                                                         std::uint64_t bytes) {
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(static_cast<char *>(out), static_cast<std::streamsize>(bytes));
        return file.gcount() == static_cast<std::streamsize>(bytes);
    };
    WaveData::Layout layout;
    WaveData::Report report;
    if (!WaveData::Locate(readAt, size, layout, &report)) {
        Log(__FILE__, __LINE__)(kLevelWarning, "Sound: The WAVE data is refused. [%s] %s", fileName,
                                report.reason.c_str());
        return false;
    }
    if (layout.dataSize > kStreamFromBytes) {
        // The very file File opened, by its descriptor's name: never the name looked up again.
        return StreamWave(file.DescriptorPath(), layout, report, fileName);
    }
    if (!TakeWaveFormat(layout, report, fileName) || m_pSoundController == nullptr) {
        return false;
    }
    platform::PcmBytes pcm;
    pcm.resize(layout.dataSize);
    const bool read =
        layout.dataSize == 0 || readAt(layout.dataOffset, pcm.data(), layout.dataSize);
    if (read) {
        platform::G711::Expand(layout.coding, pcm);
    }
    const bool loaded = read && m_pSoundController->LoadPcmBytes(m_BufferNumber, std::move(pcm),
                                                                 m_Frequency, m_Bits, m_Channels);
    if (loaded) {
        m_DataLoaded = true;
        m_Status = E_SOUND_STATUS_LOADED;
    }
    ReportWaveLoad(m_DataLoaded, report, fileName, layout.dataSize);
    return m_DataLoaded;
}

bool Sound::TakeWaveFormat(const WaveData::Layout &layout, const WaveData::Report &report,
                           const CHAR8 *name) {
    m_Frequency = layout.freq;
    m_Bits = layout.bits;
    m_Channels = layout.channels;
    // Asked before anything is made from the header's sizes: a window or a buffer for frames of
    // thousands of channels would be gigabytes, only to be refused by the device.
    if (!platform::Mixer::IsPlayableFormat(m_Frequency, m_Bits, m_Channels)) {
        ReportWaveLoad(false, report, name, layout.dataSize);
        return false;
    }
    return true;
}

bool Sound::StreamWave(const std::string &systemPath, const WaveData::Layout &layout,
                       const WaveData::Report &report, const CHAR8 *name) {
    if (!TakeWaveFormat(layout, report, name) || m_pSoundController == nullptr) {
        return false;
    }
    std::string error;
    std::unique_ptr<platform::FilePcmSource> source = platform::FilePcmSource::Open(
        systemPath, layout.dataOffset, layout.dataSize, m_Channels * ((m_Bits + 7) / 8),
        kStreamWindowBytes, error, layout.coding);
    if (source != nullptr && m_pSoundController->LoadPcmStream(m_BufferNumber, std::move(source),
                                                               m_Frequency, m_Bits, m_Channels)) {
        m_DataLoaded = true;
        m_Status = E_SOUND_STATUS_LOADED;
    }
    ReportWaveLoad(m_DataLoaded, report, name, layout.dataSize);
    return m_DataLoaded;
}

void Sound::OpenArchiveSound(const CHAR8 *fileName) {
    // Unpacked ahead of the line when it is big (ArchiveSoundRead), else now.
    std::shared_ptr<ArchiveSound> sound =
        LoadAhead::Take<ArchiveSound>(kArchiveSoundRead, platform::SystemPathNarrow(fileName));
    if (sound == nullptr) {
        sound = std::make_shared<ArchiveSound>();
        ReadArchiveSound(fileName, *sound);
    }
    if (sound->unpacked != nullptr) {
        // A long WAVE the read ahead unpacked to a file of its own: played from there.
        StreamWave(sound->unpacked->Path(), sound->layout, sound->report, sound->typeName.c_str());
    } else if (sound->pcmReady) {
        // A WAVE whose samples the read ahead moved to the front already.
        m_Frequency = sound->freq;
        m_Bits = sound->bits;
        m_Channels = sound->channels;
        if (m_pSoundController != nullptr) {
            LoadWavePcm(sound->bytes, sound->report, sound->typeName.c_str());
        }
    } else if (sound->refused) {
        // Told by the read ahead.
    } else if (sound->mp3 != nullptr) {
        LoadMp3(*sound->mp3, sound->mp3Opened);
    } else {
        LoadFileData(sound->bytes, sound->type, sound->typeName.c_str());
    }
}

bool Sound::Open(const CHAR8 *fileName) {
    QORV_TRY
    SoundGuard guard(Lock());
    if (fileName == nullptr || fileName[0] == '\0') {
        return false;
    }
    if (!SetBufferNumber()) {
        return false;
    }
    if (m_Status != E_SOUND_STATUS_STOP) {
        Stop();
    }
    m_DataLoaded = false;

    try {
        if (IsArchiveFileA(fileName)) {
            OpenArchiveSound(fileName);
        } else {
            // Any other name is read by what the file holds.
            OpenSoundFile(fileName);
        }
    } catch (const std::exception &caught) {
        // What one file's read throws (the memory its sizes ask for, say) fails that file
        // alone: told with its line, and the show goes on.
        m_DataLoaded = false;
        Log(__FILE__, __LINE__)(kLevelWarning, "Sound: The file cannot be read. [%s] %s", fileName,
                                caught.what());
    }
    if (m_DataLoaded) {
        SetCommandKind(E_SOUND_COMMAND_OPEN);
    }
    return m_DataLoaded;
    QORV_CATCH("Sound::Open(const CHAR8 *fileName)")
}

bool Sound::Open(uCHAR8 *pcmData, uINT32 pcmDataSize, uINT32 freq, uINT32 bits, uINT32 channels) {
    return OpenPcm(pcmData, pcmDataSize, nullptr, freq, bits, channels);
}

bool Sound::Open(platform::PcmBytes &&pcm, uINT32 freq, uINT32 bits, uINT32 channels) {
    platform::PcmBytes bytes = std::move(pcm);
    if (bytes.size() > std::numeric_limits<uINT32>::max()) {
        return false;
    }
    return OpenPcm(bytes.data(), static_cast<uINT32>(bytes.size()), &bytes, freq, bits, channels);
}

bool Sound::OpenPcm(uCHAR8 *pcmData, uINT32 pcmDataSize, platform::PcmBytes *bytes, uINT32 freq,
                    uINT32 bits, uINT32 channels) {
    QORV_TRY
    SoundGuard guard(Lock());
    if (pcmData == nullptr || pcmDataSize == 0) {
        return false;
    }
    if (!SetBufferNumber()) {
        return false;
    }
    if (m_Status != E_SOUND_STATUS_STOP) {
        Stop();
    }
    m_DataLoaded = false;
    if (m_pSoundController != nullptr &&
        (bytes != nullptr ? m_pSoundController->LoadPcmBytes(m_BufferNumber, std::move(*bytes),
                                                             freq, bits, channels)
                          : m_pSoundController->LoadPcmData(m_BufferNumber, pcmData, pcmDataSize,
                                                            freq, bits, channels))) {
        m_Frequency = freq;
        m_Bits = bits;
        m_Channels = channels;
        m_DataLoaded = true;
        m_Status = E_SOUND_STATUS_LOADED;
    }
    if (m_DataLoaded) {
        SetCommandKind(E_SOUND_COMMAND_OPEN);
    }
    return m_DataLoaded;
    QORV_CATCH("Sound::OpenPcm(uCHAR8 *pcmData, uINT32 pcmDataSize, PcmBytes *bytes, "
               "uINT32 freq, uINT32 bits, uINT32 channels)")
}

bool Sound::PlayPcmData(uCHAR8 *pcmData, uINT32 pcmDataSize, uINT32 freq, uINT32 bits,
                        uINT32 channels) {
    QORV_TRY
    SoundGuard guard(Lock());
    if (pcmData == nullptr || pcmDataSize == 0) {
        return false;
    }
    if (!SetBufferNumber() || m_pSoundController == nullptr) {
        return false;
    }
    CommandUpdateOff quiet(*this);
    if (m_Status != E_SOUND_STATUS_STOP) {
        Stop();
    }
    m_DataLoaded = false;
    m_Frequency = freq;
    m_Bits = bits;
    m_Channels = channels;
    if (!m_pSoundController->LoadPcmData(m_BufferNumber, pcmData, pcmDataSize, freq, bits,
                                         channels)) {
        return false;
    }
    m_DataLoaded = true;
    m_Status = E_SOUND_STATUS_LOADED;
    return Play(0.0f, 0.0f, 1, false);
    QORV_CATCH("Sound::PlayPcmData(uCHAR8 *pcmData, uINT32 pcmDataSize, uINT32 freq, "
               "uINT32 bits, uINT32 channels)")
}

bool Sound::PlayWaveData(uCHAR8 *wavData, uINT32 size) {
    QORV_TRY
    SoundGuard guard(Lock());
    if (wavData == nullptr || !SetBufferNumber()) {
        return false;
    }
    if (m_Status != E_SOUND_STATUS_STOP) {
        Stop();
    }
    m_DataLoaded = false;
    uCHAR8 *pcm = nullptr;
    uINT32 pcmSize = 0;
    const CHAR8 *const name = "WAVE image in memory";
    WaveData::Report report;
    platform::G711::Coding coding = platform::G711::Coding::kLinear;
    if (!ReadWaveData(wavData, size, pcm, pcmSize, m_Frequency, m_Bits, m_Channels, name, report,
                      coding)) {
        return false;
    }
    // Companded samples play from a copy expanded to PCM (the caller's image is left as it is).
    platform::PcmBytes expanded;
    if (coding != platform::G711::Coding::kLinear) {
        if (pcmSize > std::numeric_limits<uINT32>::max() / 2) {
            return false;
        }
        expanded.assign(pcm, pcm + pcmSize);
        platform::G711::Expand(coding, expanded);
        pcm = expanded.data();
        pcmSize = static_cast<uINT32>(expanded.size());
    }
    const bool played = PlayPcmData(pcm, pcmSize, m_Frequency, m_Bits, m_Channels);
    if (played) {
        m_DataLoaded = true;
    }
    ReportWaveLoad(m_DataLoaded, report, name, pcmSize);
    return played;
    QORV_CATCH("Sound::PlayWaveData(uCHAR8 *wavData, uINT32 size)")
}

// ---- commands ----

bool Sound::Play(FLOAT32 from, FLOAT32 to, uINT32 repeat, bool skipscript) {
    QORV_TRY
    SoundGuard guard(Lock());
    if (!m_DataLoaded || !m_HasBufferNumber) {
        return false;
    }
    if (m_Status == E_SOUND_STATUS_STOP || m_Status == E_SOUND_STATUS_LOADED) {
        if (skipscript) {
            m_Status = E_SOUND_STATUS_STOP;
            return true;
        }
        SetFromToRepeat(from, to, repeat);
        if (m_pSoundController == nullptr ||
            !m_pSoundController->Play(m_BufferNumber, m_StartOffset)) {
            return false;
        }
        m_Status = E_SOUND_STATUS_PLAY;
    }
    SetCommandKind(E_SOUND_COMMAND_PLAY);
    return true;
    QORV_CATCH("Sound::Play(FLOAT32 from, FLOAT32 to, uINT32 repeat, bool skipscript)")
}

bool Sound::PlayFile(const CHAR8 *filename, FLOAT32 from, FLOAT32 to, uINT32 repeat,
                     bool skipscript) {
    QORV_TRY
    SoundGuard guard(Lock());
    if (filename == nullptr || filename[0] == '\0') {
        return false;
    }
    bool done = false;
    {
        CommandUpdateOff quiet(*this);
        done = Open(filename) && Play(from, to, repeat, skipscript);
    }
    if (done && !skipscript) {
        SetCommandKind(E_SOUND_COMMAND_PLAYFILE);
    }
    return done;
    QORV_CATCH("Sound::PlayFile(const CHAR8 *filename, FLOAT32 from, FLOAT32 to, "
               "uINT32 repeat, bool skipscript)")
}

bool Sound::ChangeStatus(bool (QorvDirectSound::*call)(uINT32), E_SOUND_STATUS from,
                         E_SOUND_STATUS to, E_SOUND_COMMAND_KIND command) {
    if (!m_DataLoaded || !m_HasBufferNumber || m_pSoundController == nullptr) {
        return false;
    }
    if (m_Status == from) {
        if (!(m_pSoundController->*call)(m_BufferNumber)) {
            return false;
        }
        m_Status = to;
    }
    SetCommandKind(command);
    return true;
}

bool Sound::Stop() {
    QORV_TRY
    SoundGuard guard(Lock());
    ClearFadeFunction();
    return ChangeStatus(&QorvDirectSound::Stop, E_SOUND_STATUS_PLAY, E_SOUND_STATUS_STOP,
                        E_SOUND_COMMAND_STOP);
    QORV_CATCH("Sound::Stop()")
}

bool Sound::Pause() {
    QORV_TRY
    SoundGuard guard(Lock());
    return ChangeStatus(&QorvDirectSound::Pause, E_SOUND_STATUS_PLAY, E_SOUND_STATUS_PAUSE,
                        E_SOUND_COMMAND_PAUSE);
    QORV_CATCH("Sound::Pause()")
}

bool Sound::Resume() {
    QORV_TRY
    SoundGuard guard(Lock());
    return ChangeStatus(&QorvDirectSound::Resume, E_SOUND_STATUS_PAUSE, E_SOUND_STATUS_PLAY,
                        E_SOUND_COMMAND_RESUME);
    QORV_CATCH("Sound::Resume()")
}

bool Sound::Goto(FLOAT32 time) {
    QORV_TRY
    SoundGuard guard(Lock());
    if (!m_DataLoaded || !m_HasBufferNumber || m_pSoundController == nullptr) {
        return false;
    }
    if (m_Status != E_SOUND_STATUS_PLAY && m_Status != E_SOUND_STATUS_PAUSE) {
        return false;
    }
    if (!m_pSoundController->SetPosition(m_BufferNumber, GetSizeByPlayTime(time))) {
        return false;
    }
    SetCommandKind(E_SOUND_COMMAND_GOTO);
    return true;
    QORV_CATCH("Sound::Goto(FLOAT32 time)")
}

// ---- levels and fades ----

DOUBLE64 Sound::GetValueSoundLevel(const ValueSoundLevel &level) {
    DOUBLE64 volume = 0.0;
    switch (level.kind) {
    case 0:
        volume = 0.0;
        break;
    case 1:
        volume = -10000.0;
        break;
    case 2:
        volume = -600.0;
        break;
    case 3:
        volume = static_cast<DOUBLE64>(level.value) * 100.0;
        break;
    case 4:
        volume = level.value < 1e-8f ? -10000.0
                                     : 100.0 * QorvSoundManager::GetDecibelFromVolume(level.value);
        break;
    default:
        volume = level.value;
        break;
    }
    return std::max(-10000.0, std::min(0.0, volume));
}

DOUBLE64 Sound::GetValueSoundFade(const ValueSoundFade &speed) {
    if (speed.value == 0.0f) {
        return 0.0;
    }
    switch (speed.kind) {
    case 0:
        return 3.0 / static_cast<DOUBLE64>(speed.value);
    case 1:
        return static_cast<DOUBLE64>(speed.value);
    default:
        return 0.0;
    }
}

DOUBLE64 Sound::GetValueSoundVolume(DOUBLE64 decibel100) {
    const DOUBLE64 clamped = std::max(-10000.0, std::min(0.0, decibel100));
    return QorvSoundManager::GetVolumeFromDecibel(clamped / 100.0);
}

DOUBLE64 Sound::GetValueInLimitation(DOUBLE64 value) {
    return std::max(0.0, std::min(1.0, value));
}

bool Sound::SetFadeLevel(DOUBLE64 volume) {
    if (m_Status != E_SOUND_STATUS_PLAY || m_pSoundController == nullptr) {
        return false;
    }
    return m_pSoundController->SetVolume(m_BufferNumber, static_cast<sLONG32>(volume));
}

bool Sound::SetFadeLevel(const ValueSoundLevel &level) {
    return SetFadeLevel(GetValueSoundLevel(level));
}

bool Sound::Level(const ValueSoundLevel &level) {
    QORV_TRY
    SoundGuard guard(Lock());
    ClearFadeFunction();
    if (!m_DataLoaded || !m_HasBufferNumber || m_pSoundController == nullptr) {
        return false;
    }
    if (!m_pSoundController->SetVolume(m_BufferNumber,
                                       static_cast<sLONG32>(GetValueSoundLevel(level)))) {
        return false;
    }
    SetCommandKind(E_SOUND_COMMAND_LEVEL);
    return true;
    QORV_CATCH("Sound::Level(const ValueSoundLevel &level)")
}

bool Sound::Fade(const ValueSoundLevel &level, const ValueSoundFade &speed, bool skipscript) {
    QORV_TRY
    SoundGuard guard(Lock());
    ClearFadeFunction();
    if (!m_DataLoaded || !m_HasBufferNumber || m_pSoundController == nullptr) {
        return false;
    }
    if (skipscript) {
        SetFadeLevel(level);
        return true;
    }
    if (m_Status != E_SOUND_STATUS_PLAY) {
        return false;
    }
    // A negative duration would run away from the target and never end: refused like 0.
    const DOUBLE64 duration = GetValueSoundFade(speed);
    if (!(duration > 0.0)) {
        return false;
    }
    m_FadeCurrent =
        GetValueInLimitation(GetValueSoundVolume(m_pSoundController->GetVolume(m_BufferNumber)));
    m_FadeTarget = GetValueInLimitation(GetValueSoundVolume(GetValueSoundLevel(level)));
    m_FadeStep = (m_FadeTarget - m_FadeCurrent) / (60.0 * duration);
    if (m_FadeStep == 0.0) {
        return false;
    }
    SetCommandKind(E_SOUND_COMMAND_FADE);
    return true;
    QORV_CATCH("Sound::Fade(const ValueSoundLevel &level, const ValueSoundFade &speed, "
               "bool skipscript)")
}

void Sound::Animation() {
    QORV_TRY
    SoundGuard guard(Lock());
    if (!m_DataLoaded || !m_HasBufferNumber || m_FadeStep == 0.0) {
        return;
    }
    if (m_Status != E_SOUND_STATUS_PLAY) {
        return;
    }
    const std::int32_t fps = GetFPS(E_KIND_OF_FPS_VRATE);
    const DOUBLE64 delta = (60.0 / fps) * m_FadeStep;
    DOUBLE64 next = std::fabs(delta) > std::fabs(m_FadeTarget - m_FadeCurrent)
                        ? m_FadeTarget
                        : m_FadeCurrent + delta;
    next = GetValueInLimitation(next);
    DOUBLE64 volume =
        next * 100.0 < 1e-8 ? -10000.0 : 100.0 * QorvSoundManager::GetDecibelFromVolume(next);
    volume = std::min(volume, 0.0);
    SetFadeLevel(volume);
    m_FadeCurrent = next;
    if (m_FadeCurrent == m_FadeTarget) {
        ClearFadeFunction();
    }
    QORV_CATCH("Sound::Animation()")
}

// ---- questions ----

bool Sound::IsPlaying() const {
    SoundGuard guard(Lock());
    return m_DataLoaded && m_HasBufferNumber && m_Status == E_SOUND_STATUS_PLAY;
}

std::int32_t Sound::GetSignalLevel() const {
    QORV_TRY
    SoundGuard guard(Lock());
    if (!IsPlaying() || m_pSoundController == nullptr) {
        return 0;
    }
    return m_pSoundController->GetSignalLevel(m_BufferNumber);
    QORV_CATCH("Sound::GetSignalLevel()")
}

// ---- statics ----

bool Sound::InitSound() {
    QORV_TRY
    SoundGuard guard(Lock());
    SetSoundController(true);
    m_Sounds.clear();
    return m_pSoundController != nullptr;
    QORV_CATCH("Sound::InitSound()")
}

bool Sound::EndSound() {
    QORV_TRY
    SoundGuard guard(Lock());
    StopAll();
    m_Sounds.clear();
    SetSoundController(false);
    return true;
    QORV_CATCH("Sound::EndSound()")
}

void Sound::SetSoundController(bool instance) {
    if (instance) {
        m_pSoundController = QorvDirectSound::GetInstance();
    } else {
        QorvDirectSound::DeleteInstance();
        m_pSoundController = nullptr;
    }
}

QorvDirectSound *Sound::GetSoundController() {
    SoundGuard guard(Lock());
    return m_pSoundController;
}

void Sound::Polling() {
    QORV_TRY
    SoundGuard guard(Lock());
    QorvDirectSound *device = m_pSoundController;
    if (device == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < m_Sounds.size(); ++i) {
        Sound *sound = m_Sounds[i];
        if (sound->m_Status != E_SOUND_STATUS_PLAY) {
            continue;
        }
        const uINT32 num = sound->m_BufferNumber;
        if (sound->m_EndOffset != 0 && device->GetPosition(num) >= sound->m_EndOffset) {
            device->Stop(num);
        }
        if (device->GetPlayStatus(num) != 1) {
            continue;
        }
        sound->m_Status = E_SOUND_STATUS_STOP;
        if (sound->m_RepeatCount > 0) {
            --sound->m_RepeatCount;
        }
        if (sound->m_RepeatCount != 0) {
            if (device->Play(num, sound->m_StartOffset)) {
                sound->m_Status = E_SOUND_STATUS_PLAY;
            }
        } else {
            sound->SetCommandKind(E_SOUND_COMMAND_STOP);
        }
    }
    const long decibel = GetMasterVolumeDecibel();
    if (decibel != m_MasterVolumeLast) {
        device->SetMasterVolume(static_cast<sLONG32>(decibel));
        m_MasterVolumeLast = decibel;
    }
    QORV_CATCH("Sound::Polling()")
}

void Sound::FunctionAll(E_SOUND_FUNCTION_ALL function, E_SOUND_STATUS checkStatus,
                        E_SOUND_STATUS setStatus) {
    QorvDirectSound *device = m_pSoundController;
    if (device == nullptr) {
        return;
    }
    for (Sound *sound : m_Sounds) {
        if (sound->m_Status != checkStatus) {
            continue;
        }
        switch (function) {
        case E_SOUND_FUNCTION_ALL_STOP:
            device->Stop(sound->m_BufferNumber);
            // A wait on a sound stopped this way would never end.
            sound->ClearFadeFunction();
            sound->m_WaitingState = 0;
            break;
        case E_SOUND_FUNCTION_ALL_PAUSE:
            device->Pause(sound->m_BufferNumber);
            break;
        case E_SOUND_FUNCTION_ALL_RESUME:
            device->Resume(sound->m_BufferNumber);
            break;
        }
        sound->m_Status = setStatus;
    }
}

void Sound::StopAll() {
    QORV_TRY
    SoundGuard guard(Lock());
    FunctionAll(E_SOUND_FUNCTION_ALL_STOP, E_SOUND_STATUS_PLAY, E_SOUND_STATUS_STOP);
    QORV_CATCH("Sound::StopAll()")
}

void Sound::PauseAll() {
    QORV_TRY
    SoundGuard guard(Lock());
    FunctionAll(E_SOUND_FUNCTION_ALL_PAUSE, E_SOUND_STATUS_PLAY, E_SOUND_STATUS_PAUSE);
    QORV_CATCH("Sound::PauseAll()")
}

void Sound::ResumeAll() {
    QORV_TRY
    SoundGuard guard(Lock());
    FunctionAll(E_SOUND_FUNCTION_ALL_RESUME, E_SOUND_STATUS_PAUSE, E_SOUND_STATUS_PLAY);
    QORV_CATCH("Sound::ResumeAll()")
}

// ---- master volume ----

bool Sound::SetMasterVolume(long value, long min, long max, bool mute) {
    SoundGuard guard(Lock());
    if (min > max || value < min || value > max) {
        return false;
    }
    m_MasterVolumeNow = mute ? min : value;
    m_MasterVolumeMin = min;
    m_MasterVolumeMax = max;
    return true;
}

float Sound::MasterRatio() {
    const std::int32_t span = static_cast<std::int32_t>(m_MasterVolumeMax - m_MasterVolumeMin);
    if (span == 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<std::int32_t>(m_MasterVolumeNow - m_MasterVolumeMin)) /
           static_cast<float>(span);
}

unsigned short Sound::GetMasterVolume(unsigned short min, unsigned short max) {
    SoundGuard guard(Lock());
    const std::int32_t span = static_cast<std::int32_t>(max) - static_cast<std::int32_t>(min);
    return static_cast<unsigned short>(
        min + static_cast<std::int32_t>(static_cast<float>(span) * MasterRatio()));
}

long Sound::GetMasterVolume(long min, long max) {
    SoundGuard guard(Lock());
    const std::int32_t span = static_cast<std::int32_t>(max - min);
    return static_cast<long>(static_cast<std::int32_t>(min) +
                             static_cast<std::int32_t>(static_cast<float>(span) * MasterRatio()));
}

unsigned long Sound::GetMasterVolume(unsigned long min, unsigned long max) {
    SoundGuard guard(Lock());
    const std::int32_t span = static_cast<std::int32_t>(m_MasterVolumeMax - m_MasterVolumeMin);
    const double ratio = span == 0 ? 0.0
                                   : static_cast<double>(static_cast<std::int32_t>(
                                         m_MasterVolumeNow - m_MasterVolumeMin)) /
                                         static_cast<double>(span);
    const std::uint64_t wide = static_cast<std::uint64_t>(static_cast<std::uint32_t>(max - min));
    const double product = static_cast<double>(wide) * ratio;
    const std::uint32_t low =
        product > 0.0 ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(product)) : 0u;
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(min) + low);
}

long Sound::GetMasterVolumeDecibel() {
    SoundGuard guard(Lock());
    const float percent = MasterRatio() * 100.0f;
    if (percent < 1e-8f) {
        return -10000;
    }
    const long decibel = static_cast<long>(static_cast<std::int32_t>(
        100.0 * QorvSoundManager::GetDecibelFromVolume(percent / 100.0f)));
    return decibel > 0 ? 0 : decibel;
}

// ---- capture ----

std::int32_t Sound::startCapture(WCS16 *folder, WAVEFORMATEX *format, bool *captureRequest) {
    SoundGuard guard(Lock());
    if (m_pSoundController == nullptr || folder == nullptr) {
        return -1;
    }
    m_pSoundController->startCapture(folder, format, captureRequest);
    return 0;
}

std::int32_t Sound::endCapture() {
    SoundGuard guard(Lock());
    if (m_pSoundController == nullptr) {
        return -1;
    }
    m_pSoundController->endCapture();
    return 0;
}

bool Sound::getCaptureStatus(uINT32 *elapsed, uINT32 *state) {
    SoundGuard guard(Lock());
    if (state == nullptr || m_pSoundController == nullptr) {
        return false;
    }
    return m_pSoundController->getCaptureStatus(elapsed, state);
}

bool Sound::getCaptureFailure(std::string &file, std::string &cause) {
    SoundGuard guard(Lock());
    return m_pSoundController != nullptr && m_pSoundController->getCaptureFailure(file, cause);
}

} // namespace qorv
