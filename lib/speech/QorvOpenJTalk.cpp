/*
 * Speaks Japanese text by running the open_jtalk command and playing the PCM it returns.
 * MakeVoiceNameList builds the voice entries from the configuration, OpenVoice checks the selected
 * one and creates the synthesiser, and PlayVoice loads it with the settings and starts the
 * speaking thread. ThreadProc runs on that thread and hands over to the inherited play routine,
 * while CreateDataForPlaySoundData turns the text into samples in m_PcmData. The synthesiser and
 * the sample buffer are shared with the thread, so stopping and closing first cancel the utterance
 * and join the thread, and only then release them.
 */
#include "speech/QorvOpenJTalk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "speech/OpenJTalkText.h"
#include "sound/WaveData.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "foundation/VoiceType.h"
#include "platform/tts/OpenJTalkCommand.h"

namespace qorv {

namespace {

const int kLevelWarning = 3;

// True the first time in this process that `path` is found missing.
bool FirstNoticeOf(const std::string &path) {
    // Both statics are shared by all engines of the process, so the lock covers the insert. The
    // key is the exact path text: a file that is found, then goes missing again, is not told a
    // second time.
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    return told.insert(path).second;
}

//! The engine's voices: names, then the defaults, minimums and maximums of speed, alpha,
//! pitch, intonation and volume. The voice file and dictionary come from the configuration.
struct VoiceRow {
    const WCS16 *name;
    const WCS16 *secondName;
    DOUBLE64 speed[3], alpha[3], pitch[3], intonation[3], volume[3];
};

// Each group is default, minimum, maximum, the order in which MakeVoiceNameList reads indexes 0, 1
// and 2. Speed {80, 1, 160} thus means 80 unless changed, within 1 to 160.
const VoiceRow kVoices[] = {
    {L"OpenJTalk1", L"opjvoice1", {80, 1, 160}, {0.15, 0, 1}, {16, -24, 24}, {1, 0, 1}, {2, 0, 9}},
};

CSTRING Utf8(const WSTRING &wide) {
    CSTRING utf8;
    ConvertWideToMultiByte(wide, utf8, CODE_KIND_UTF8);
    return utf8;
}

//! UTF-8 text as the log writes it (Shift-JIS).
CSTRING ForLog(const CSTRING &utf8) {
    // Goes through wide text, because the two conversions used here meet only there: UTF-8 to
    // wide, then wide to Shift-JIS.
    WSTRING wide;
    ConvertMultiByteToWide(utf8, wide, CODE_KIND_UTF8);
    return SjisOf(wide);
}

// The voice's utterances open with about half a second of silence. Played as it is, the talk
// would be heard that long after its caption shows and its line begins; so the samples before
// the first one above -60 dBFS are dropped, less 10 ms so that the onset stays whole.
std::size_t SilentLeadBytes(const VECTOR<uCHAR8> &pcm, uINT32 rate, uINT32 bits,
                            uINT32 channels) {
    // Only 16-bit samples can be measured below. For other formats, or a zero rate or channel
    // count, nothing is cut, which also keeps the division by frameBytes from meeting a zero.
    if (bits != 16 || channels == 0 || rate == 0) {
        return 0;
    }
    const std::size_t frameBytes = 2u * channels;
    const std::size_t frames = pcm.size() / frameBytes;
    // 32767 times 0.001 is 32.8, rounded up to 33. A sample must go beyond it: 33 and -33 still
    // count as silence, 34 and -34 end it.
    const int threshold = 33; // -60 dBFS of 32767
    // The value frames stands for "nothing loud found" and keeps the loop running until a real
    // index replaces it.
    std::size_t first = frames;
    for (std::size_t i = 0; i < frames * channels && first == frames; ++i) {
        // Joins two bytes, low byte first, and the cast gives them their sign: DE FF becomes
        // 0xFFDE, which is -34. The index i counts samples across channels, so i / channels is the
        // frame; in stereo, sample 5 lies in frame 2.
        const auto sample = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
        if (sample > threshold || sample < -threshold) {
            first = i / channels;
        }
    }
    // A hundredth of a second in frames. At 16000 Hz the margin is 160; with the first loud frame
    // at 8000 in mono, (8000 - 160) * 2 = 15680 bytes are dropped. Wholly silent data, or an onset
    // within the margin, is kept as it is.
    const std::size_t margin = rate / 100;
    if (first == frames || first <= margin) {
        return 0;
    }
    return (first - margin) * frameBytes;
}

} // namespace

QorvOpenJTalk::QorvOpenJTalk() {
    QORV_TRY
    SetVoiceEngineType(E_VOICE_ENGINE_OPENJTALK);
    // Virtual calls made from a constructor reach this class's own versions, not those of a class
    // derived from it.
    MakeVoiceNameList();
    VariousInitialize();
    QORV_CATCH("QorvOpenJTalk::QorvOpenJTalk()")
}

QorvOpenJTalk::~QorvOpenJTalk() {
    try {
        // Here too the calls resolve to this class. CloseVoice joins a thread it finds; the cancel
        // and wait that follow cover the case where it left early by an exception-free path
        // without one.
        CloseVoice();
        // The thread is joined before anything it reads goes away.
        CancelUtterance();
        WaitForThreadToSpeakToEnd();
        VariousTerminate();
    } catch (...) {
        // Nothing may leave a destructor; the thread has been joined or was never there.
    }
}

// Fills m_PcmData piece by piece, and the format of the first usable piece becomes the format of
// the whole. A piece that fails is skipped, so true means that at least some speech came out, not
// that every piece did.
bool QorvOpenJTalk::CreateDataForPlaySoundData() {
    QORV_TRY
    FreeDataForPlaySoundData();
    SetSoundDataType(E_SOUND_DATA_TYPE_PCM);
    // A plain pointer, valid for the whole loop only because CloseVoice joins the speaking thread
    // before it resets m_hOpenJTalk.
    platform::OpenJTalkCommand *command = m_hOpenJTalk.get();
    if (command == nullptr) {
        return false;
    }
    const VECTOR<CSTRING> pieces =
        OpenJTalkText::SplitPieces(OpenJTalkText::ToCommandText(UtteranceText()));
    const platform::OpenJTalkCommand::LineSink sink = [](const std::string &line) {
        Log(__FILE__, __LINE__)(4, "QorvOpenJTalk: open_jtalk: %s", ForLog(line).c_str());
    };
    uINT32 rate = 0, bits = 0, channels = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Asked before each run, so a stop between two pieces starts no further child. The same
        // flag goes into Synthesize, so that a run already under way can end too.
        if (IsUtteranceCancelled()) {
            break;
        }
        Log(__FILE__, __LINE__)(4, "QorvOpenJTalk: piece %u of %u, %u bytes",
                                static_cast<unsigned>(i + 1), static_cast<unsigned>(pieces.size()),
                                static_cast<unsigned>(pieces[i].size()));
        platform::OpenJTalkCommand::Result result =
            command->Synthesize(pieces[i], UtteranceCancelFlag(), sink);
        if (result.cancelled || IsUtteranceCancelled()) {
            break;
        }
        // A command that cannot be started would fail for the remaining pieces as well, so the
        // loop ends. Samples of earlier pieces are kept and still play.
        if (!result.started) {
            Log(__FILE__, __LINE__)(1, "QorvOpenJTalk: Cannot run %s. errno = [%d]",
                                    ForLog(m_Command).c_str(), result.error);
            break;
        }
        // A bad exit status concerns this piece alone; the next one still gets its run.
        if (result.exitStatus != 0) {
            Log(__FILE__, __LINE__)(4, "QorvOpenJTalk: open_jtalk ended with status %d.",
                                    result.exitStatus);
            continue;
        }
        const uCHAR8 *pcm = nullptr;
        uINT32 pcmSize = 0, pieceRate = 0, pieceBits = 0, pieceChannels = 0;
        if (!WaveData::Read(result.wave.data(), result.wave.size(), pcm, pcmSize, pieceRate,
                            pieceBits, pieceChannels) ||
            pcm == nullptr || pcmSize == 0 || pieceRate == 0) {
            Log(__FILE__, __LINE__)(4, "QorvOpenJTalk: open_jtalk wrote no speech.");
            continue;
        }
        // A rate of 0 means that no piece has been accepted yet. It can serve as the mark because
        // pieces with rate 0 were turned away just above.
        if (rate == 0) {
            rate = pieceRate;
            bits = pieceBits;
            channels = pieceChannels;
        } else if (pieceRate != rate || pieceBits != bits || pieceChannels != channels) {
            continue; // a piece that cannot be joined to the others
        }
        // Copied within this pass, because result, whose bytes the reader was given, ends with it.
        m_PcmData.insert(m_PcmData.end(), pcm, pcm + pcmSize);
    }
    // A stop that came during the last piece is caught here, so a half-made utterance is thrown
    // away rather than played.
    if (IsUtteranceCancelled() || m_PcmData.empty()) {
        VECTOR<uCHAR8>().swap(m_PcmData);
        return false;
    }
    // The lead is cut once, from the joined samples. Silence at the start of later pieces stays
    // and separates them.
    const std::size_t lead = SilentLeadBytes(m_PcmData, rate, bits, channels);
    m_PcmData.erase(m_PcmData.begin(), m_PcmData.begin() + static_cast<std::ptrdiff_t>(lead));
    SetSamplingRate(rate);
    SetQuantizationBitRate(bits);
    SetChannels(channels);
    SetSoundDataSize(static_cast<uINT32>(m_PcmData.size()));
    // The pointer leads into m_PcmData, so the vector must not grow, shrink or be swapped until
    // FreeDataForPlaySoundData has withdrawn it. Size and pointer are therefore set after the
    // erase.
    SetSoundData(m_PcmData.data());
    return true;
    QORV_CATCH("QorvOpenJTalk::CreateDataForPlaySoundData()")
}

bool QorvOpenJTalk::FreeDataForPlaySoundData() {
    QORV_TRY
    SetSoundData(nullptr);
    // Pointer and size are withdrawn before the buffer goes. The swap with an empty vector gives
    // the memory back, where clear() would keep the capacity.
    SetSoundDataSize(0);
    VECTOR<uCHAR8>().swap(m_PcmData);
    return true;
    QORV_CATCH("QorvOpenJTalk::FreeDataForPlaySoundData()")
}

bool QorvOpenJTalk::MakeVoiceNameList() {
    QORV_TRY
    ClearVoiceNameList();
    // Cleared after the name list, whose entries hold pointers into these paths.
    m_EntryPaths.clear();
    ConfigData *config = GetConfigData();
    if (config != nullptr) {
        m_Command = Utf8(config->GetOpenJTalkCommandW());
    }
    for (const VoiceRow &row : kVoices) {
        // Each pair of paths lives in its own heap block, so the addresses stored in the entry
        // stay good when m_EntryPaths grows and moves its elements. Without a configuration the
        // voice is still listed, with empty paths, and OpenVoice refuses it.
        auto paths = std::make_unique<EntryPaths>();
        if (config != nullptr) {
            paths->voiceFile = Utf8(config->GetOpenJTalkVoiceFileW());
            paths->dictionary = Utf8(config->GetOpenJTalkDictionaryW());
        }
        VoiceNameEntry entry;
        entry.name = row.name;
        entry.secondName = row.secondName;
        entry.firstObject = &paths->voiceFile;
        entry.secondObject = &paths->dictionary;
        entry.speedDefault = row.speed[0];
        entry.speedMin = row.speed[1];
        entry.speedMax = row.speed[2];
        entry.alphaDefault = row.alpha[0];
        entry.alphaMin = row.alpha[1];
        entry.alphaMax = row.alpha[2];
        entry.pitchDefault = row.pitch[0];
        entry.pitchMin = row.pitch[1];
        entry.pitchMax = row.pitch[2];
        entry.intonationDefault = row.intonation[0];
        entry.intonationMin = row.intonation[1];
        entry.intonationMax = row.intonation[2];
        entry.volumeDefault = row.volume[0];
        entry.volumeMin = row.volume[1];
        entry.volumeMax = row.volume[2];
        AddVoiceNameEntry(entry);
        m_EntryPaths.push_back(std::move(paths));
    }
    const VoiceNameEntry *first = GetVoiceNameEntry(0);
    SetDefaultVoiceName(first != nullptr ? first->name.c_str() : nullptr);
    return GetVoiceNameCount() > 0;
    QORV_CATCH("QorvOpenJTalk::MakeVoiceNameList()")
}

bool QorvOpenJTalk::VariousInitialize() {
    QORV_TRY
    VECTOR<uCHAR8>().swap(m_PcmData);
    // Until an utterance's WAVE header says otherwise.
    SetSamplingRate(16000);
    SetQuantizationBitRate(16);
    SetChannels(1);
    return true;
    QORV_CATCH("QorvOpenJTalk::VariousInitialize()")
}

bool QorvOpenJTalk::VariousTerminate() {
    QORV_TRY
    VECTOR<uCHAR8>().swap(m_PcmData);
    return true;
    QORV_CATCH("QorvOpenJTalk::VariousTerminate()")
}

bool QorvOpenJTalk::OpenVoice() {
    QORV_TRY
    if (GetVoiceNumber() == -1) {
        return false;
    }
    // The old voice is closed before the new one is looked at, so a failed opening leaves no voice
    // open rather than the previous one.
    CloseVoice();
    if (!TransferAttributesFromList()) {
        return false;
    }
    if (GetConfigData() == nullptr || m_VoiceFile == nullptr || m_DictionaryFolder == nullptr) {
        return false;
    }
    // Kept in a local until Check has passed, so a non-null m_hOpenJTalk is a synthesiser whose
    // parts were found. The arguments go in the order command, dictionary, voice file.
    auto command =
        std::make_unique<platform::OpenJTalkCommand>(m_Command, *m_DictionaryFolder, *m_VoiceFile);
    std::string missing;
    const int error = command->Check(&missing);
    if (error != 0) {
        // An optional voice that is not installed: said once, and the characters stay silent.
        m_VoiceMissing = true;
        if (FirstNoticeOf(missing)) {
            Log(__FILE__, __LINE__)(kLevelWarning,
                                    "QorvOpenJTalk: No Japanese voice: [%s] cannot be used "
                                    "(errno %d). Characters speak nothing.",
                                    ForLog(missing).c_str(), error);
        }
        SetStatusOpen(false);
        return false;
    }
    // The mark changes only with the outcome of Check. The earlier returns, and CloseVoice, leave
    // it as it was.
    m_VoiceMissing = false;
    m_hOpenJTalk = std::move(command);
    SetStatusOpen(true);
    return true;
    QORV_CATCH("QorvOpenJTalk::OpenVoice()")
}

bool QorvOpenJTalk::CloseVoice() {
    QORV_TRY
    Stop();
    // A thread that ended by itself may still be on its way out: it is joined before the
    // synthesiser it used goes away.
    if (HasSpeakingThread()) {
        CancelUtterance();
        WaitForThreadToSpeakToEnd();
    }
    // The result is true only when a synthesiser existed and cleared without error. Closing with
    // nothing open gives false, which OpenVoice and the destructor disregard.
    bool result = false;
    if (m_hOpenJTalk) {
        const int cleared = m_hOpenJTalk->Clear();
        if (cleared != 0) {
            Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_VOICE, 122),
                                    Log::GetMessageString(E_VYN_CLASS_VOICE, 122),
                                    static_cast<unsigned int>(cleared));
        }
        // Released even when Clear reported an error, so no later PlayVoice can use it.
        m_hOpenJTalk.reset();
        result = cleared == 0;
    }
    SetStatusOpen(false);
    return result;
    QORV_CATCH("QorvOpenJTalk::CloseVoice()")
}

bool QorvOpenJTalk::PlayVoice(FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation, FLOAT32 volume) {
    QORV_TRY
    if (GetStatusSpeaking() && !StopVoice()) {
        return false;
    }
    // Zero or negative volume marks the voice as silent, but the utterance is still synthesised
    // and run.
    SetStatusSilent(volume <= 0.0f);
    if (!m_hOpenJTalk) {
        return false;
    }
    // The same alpha serves as the default and as the wanted value, since callers have no alpha
    // parameter of their own to pass.
    const DOUBLE64 alpha = GetAlphaDefault();
    const DOUBLE64 alphaValue =
        ConvertParameter(m_AlphaMin, m_AlphaMax, alpha, static_cast<FLOAT32>(alpha));
    const DOUBLE64 pitchValue =
        ConvertParameter(GetPitchMin(), GetPitchMax(), GetPitchDefault(), pitch);
    // The cast drops any fraction: 99.9 becomes 99.
    const int speedValue =
        static_cast<int>(ConvertParameter(GetSpeedMin(), GetSpeedMax(), GetSpeedDefault(), speed));
    const DOUBLE64 volumeValue =
        ConvertParameter(GetVolumeMin(), GetVolumeMax(), GetVolumeDefault(), volume);
    const DOUBLE64 intonationValue = ConvertParameter(GetIntonationMin(), GetIntonationMax(),
                                                      GetIntonationDefault(), intonation);
    m_hOpenJTalk->SetAlphaPitch(alphaValue, pitchValue);
    // The voice type's own shape of the one voice: a man's type speaks the woman's voice lower.
    // An all-pass constant outside 0 to 1 is no voice the command can make, and is left out.
    const VoiceTypeInfo *info = GetVoiceTypeInfo();
    const bool shaped = info != nullptr && info->valid;
    const bool hasHalfTone = shaped && info->hasHalfTone;
    // Both ends are excluded, so exactly 0 or 1 also counts as none.
    const bool hasAllPass =
        shaped && info->hasAllPass && info->allPass > 0.0f && info->allPass < 1.0f;
    // The shift is held within two octaves either way: 30 becomes 24. Where a flag is false, the
    // 0.0 beside it is a filler.
    m_hOpenJTalk->SetVoiceShape(hasHalfTone,
                                hasHalfTone ? std::clamp(info->halfTone, -24.0f, 24.0f) : 0.0,
                                hasAllPass, hasAllPass ? info->allPass : 0.0);
    m_hOpenJTalk->SetSpeed(speedValue);
    m_hOpenJTalk->SetVolume(volumeValue);
    m_hOpenJTalk->SetIntonation(intonationValue);
    // Started last, because the thread uses the synthesiser and must find the settings complete.
    if (!BeginThreadToSpeak(&QorvOpenJTalk::ThreadProc, this)) {
        Log(__FILE__, __LINE__)(1, "QorvOpenJTalk: Failed to initialize thread for OpenJTalk.");
        return false;
    }
    return true;
    QORV_CATCH("QorvOpenJTalk::PlayVoice(FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation, "
               "FLOAT32 volume)")
}

bool QorvOpenJTalk::PauseVoice() {
    QORV_TRY
    return PauseSoundData();
    QORV_CATCH("QorvOpenJTalk::PauseVoice()")
}

bool QorvOpenJTalk::ResumeVoice() {
    QORV_TRY
    return ResumeSoundData();
    QORV_CATCH("QorvOpenJTalk::ResumeVoice()")
}

bool QorvOpenJTalk::StopVoice() {
    QORV_TRY
    const bool hadThread = HasSpeakingThread();
    // First the flag: a thread still synthesising kills its child and never starts playing.
    CancelUtterance();
    // The order matters: joining without the cancel and the sound stop could wait for the whole
    // utterance. While synthesis is still running there may be no sound to stop; hadThread then
    // makes the result true, which PlayVoice needs before it starts the next text.
    const bool stopped = StopSoundData();
    const bool joined = WaitForThreadToSpeakToEnd();
    return joined && (stopped || hadThread);
    QORV_CATCH("QorvOpenJTalk::StopVoice()")
}

bool QorvOpenJTalk::Initialize() {
    return true;
}

bool QorvOpenJTalk::Terminate() {
    return true;
}

bool QorvOpenJTalk::TransferAttributesFromList() {
    QORV_TRY
    void *voiceFile = nullptr;
    void *dictionary = nullptr;
    if (!QorvSpeech::TransferAttributesFromList(&voiceFile, &dictionary, nullptr)) {
        return false;
    }
    // The casts must match what MakeVoiceNameList stored: first object voice file, second
    // dictionary, both CSTRING. The strings remain owned by m_EntryPaths, so rebuilding the list
    // calls for a new transfer.
    m_VoiceFile = static_cast<const CSTRING *>(voiceFile);
    m_DictionaryFolder = static_cast<const CSTRING *>(dictionary);
    const VoiceNameEntry *entry = GetVoiceNameEntry(GetVoiceNumber());
    if (entry == nullptr) {
        return false;
    }
    // Overwrites whatever the alpha setters stored before, so values set by hand last until the
    // next opening.
    m_AlphaDefault = entry->alphaDefault;
    m_AlphaMin = entry->alphaMin;
    m_AlphaMax = entry->alphaMax;
    return true;
    QORV_CATCH("QorvOpenJTalk::TransferAttributesFromList()")
}

uINT32 QorvOpenJTalk::ThreadProc(void *arg) {
    if (arg == nullptr) {
        return 0;
    }
    QorvOpenJTalk *engine = static_cast<QorvOpenJTalk *>(arg);
    try {
        // A stopped utterance is no failure.
        if (!engine->PlaySoundDataInThreadToSpeak() && !IsUtteranceCancelled()) {
            Log(__FILE__, __LINE__)(1, "QorvOpenJTalk: OpenJTalk failed to synthesize voice data.");
        }
    } catch (const QorvException &e) {
        Log(__FILE__, __LINE__)(1, "QorvOpenJTalk: %s",
                                e.GetMessage() != nullptr ? e.GetMessage() : "");
    }
    return 0;
}

DOUBLE64 QorvOpenJTalk::GetAlphaDefault() const {
    const VoiceTypeInfo *info = GetVoiceTypeInfo();
    // A value given to SetAlphaDefault therefore shows only when the voice type brings no alpha of
    // its own.
    if (info != nullptr && info->valid && info->hasAlpha) {
        return static_cast<DOUBLE64>(info->alpha);
    }
    return m_AlphaDefault;
}

VECTOR<CSTRING> QorvOpenJTalk::GetLastCommandArguments() const {
    // The arguments live in the synthesiser, so closing the voice empties them, and so does
    // opening another.
    return m_hOpenJTalk ? m_hOpenJTalk->LastArguments() : VECTOR<CSTRING>();
}

DOUBLE64 QorvOpenJTalk::GetRecordedAlpha() const {
    return m_hOpenJTalk ? m_hOpenJTalk->GetAlpha() : 0.0;
}

} // namespace qorv
