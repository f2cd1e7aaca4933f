/*
 * Speaks through a SAPI 5 style voice object. Tokens from the voice source become entries of the
 * base class's voice list, OpenVoice sets up the voice object for the selected entry, and
 * PlayVoice hands it escaped text to speak asynchronously. The list entries hold raw pointers to
 * the tokens in m_tokens, so the two are cleared together. A voice must be selected before
 * OpenVoice, which also copies the ranges and defaults that PlayVoice scales its factors by.
 * Events come back through NotifyCallback, while the speaking status and audio level are read from
 * the voice object and the speech sound.
 */
#include "speech/QorvSAPI5.h"

#include "sound/Sound.h"
#include "speech/SoundSpeechOutput.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "platform/tts/EspeakService.h"
#include "platform/tts/Sapi5Voice.h"

namespace qorv {

namespace {

using platform::Sapi5Event;
using platform::Sapi5Voice;
using platform::SpResult;

//! Interest in events 1 to 15 with the mask's two check bits.
const std::uint64_t kEventInterest = 0x24000FFFEull;
const char kComTag[] = "QorvSAPI5";
//! A signal level of full scale.
const DOUBLE64 kSignalFullScale = 32768.0;

// The message is printed through "%s", so a percent sign in it stays as it is. The overload below
// uses the message itself as the format.
void WriteRow(int number) {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_VOICE, number), "%s",
                            Log::GetMessageString(E_VYN_CLASS_VOICE, number));
}

// The message is the format string here, so a row written this way has to expect one unsigned int,
// the result code.
void WriteRow(int number, SpResult result) {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_VOICE, number),
                            Log::GetMessageString(E_VYN_CLASS_VOICE, number),
                            static_cast<unsigned int>(result));
}

WSTRING Wide(const std::string &utf8) {
    WSTRING wide;
    ConvertMultiByteToWide(utf8, wide, CODE_KIND_UTF8);
    return wide;
}

} // namespace

QorvSAPI5::QorvSAPI5(const QorvObjectArgument &argument)
    : QorvSAPI5(argument, platform::EspeakService::Instance()) {}

QorvSAPI5::QorvSAPI5(const QorvObjectArgument &argument, platform::VoiceSource &source)
    : SapiSpeech(argument, source) {
    QORV_TRY
    StartEngine(E_VOICE_ENGINE_SAPI5);
    QORV_CATCH("QorvSAPI5::QorvSAPI5()")
}

QorvSAPI5::~QorvSAPI5() {
    EndEngine();
    // A callback that comes after this finds no voice and returns before it reaches the object
    // destroyed on the next line.
    m_eventVoice = nullptr;
    m_cpVoice.reset();
}

// Looks at each character of the source once and does not scan its own output, so the order of the
// cases does not matter. Text that is already escaped would be escaped again, its ampersands first
// of all, so run it once per text.
WSTRING QorvSAPI5::EscapeXml(const WSTRING &text) {
    WSTRING escaped;
    escaped.reserve(text.size());
    for (WCS16 c : text) {
        switch (c) {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        case L'\'':
            escaped += L"&apos;";
            break;
        case L'"':
            escaped += L"&quot;";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

// Opens a voice only to ask each token for its default rate and volume, and closes it again, so
// the engine is left without an open voice. False means that no token had a description.
bool QorvSAPI5::MakeVoiceNameList() {
    QORV_TRY
    ClearVoiceNameList();
    m_tokens.clear();
    if (!QorvObject::GetComStatusInit()) {
        QorvObject::InitializeComObject(kComTag);
    }
    CloseVoice();
    // If no voice can be made, the entries are still added and keep their preset defaults.
    m_cpVoice = Sapi5Voice::Create(m_source, m_output.get());
    m_tokens = Sapi5Voice::EnumTokens(m_source);
    for (const std::unique_ptr<platform::Sapi5Token> &token : m_tokens) {
        // A token without a description has no name to be selected by, so it gets no entry, though
        // it stays in m_tokens.
        if (token->description.empty()) {
            continue;
        }
        VoiceNameEntry entry;
        entry.name = Wide(token->description);
        entry.secondName = Wide(token->secondName.empty() ? token->description : token->secondName);
        // The entry does not own the token. OpenVoice gets this pointer back through
        // TransferAttributesFromList, so it must stay valid as long as the entry does.
        entry.firstObject = token.get();
        // The negative minimum matters to ConvertParameter: it makes speed and pitch count from
        // the minimum, while volume, starting at 0, is multiplied.
        entry.speedMin = -10;
        entry.speedMax = 10;
        entry.pitchMin = -10;
        entry.pitchMax = 10;
        entry.volumeDefault = 50;
        entry.volumeMin = 0;
        entry.volumeMax = 100;
        // The token is set first, so that the rate and volume read below belong to this voice and
        // not to the one before.
        if (m_cpVoice && m_cpVoice->SetVoice(token.get()) == platform::kSpOk) {
            long rate = 0;
            if (m_cpVoice->GetRate(&rate) == platform::kSpOk) {
                entry.speedDefault = static_cast<DOUBLE64>(rate);
            }
            unsigned short volume = 0;
            if (m_cpVoice->GetVolume(&volume) == platform::kSpOk) {
                entry.volumeDefault = static_cast<DOUBLE64>(volume);
            }
        }
        AddVoiceNameEntry(entry);
    }
    CloseVoice();
    const VoiceNameEntry *first = GetVoiceNameEntry(0);
    if (first == nullptr) {
        return false;
    }
    SetDefaultVoiceName(first->name.c_str());
    return true;
    QORV_CATCH("QorvSAPI5::MakeVoiceNameList()")
}

bool QorvSAPI5::VariousInitialize() {
    QORV_TRY
    if (FindVoiceNameList(L"Microsoft Sam")) {
        SetDefaultVoiceName(L"Microsoft Sam");
    }
    // Tested last, so this voice wins when both are listed. With neither listed, the default name
    // stays as it was.
    if (FindVoiceNameList(L"Microsoft Anna - English (United States)")) {
        SetDefaultVoiceName(L"Microsoft Anna - English (United States)");
    }
    return true;
    QORV_CATCH("QorvSAPI5::VariousInitialize()")
}

bool QorvSAPI5::VariousTerminate() {
    QORV_TRY
    return ReleaseObjectFromList();
    QORV_CATCH("QorvSAPI5::VariousTerminate()")
}

bool QorvSAPI5::ReleaseObjectFromList() {
    QORV_TRY
    // The entries go with the tokens they refer to.
    ClearVoiceNameList();
    m_tokens.clear();
    if (!QorvObject::GetComStatusInit()) {
        QorvObject::TerminateComObject(kComTag);
    }
    return true;
    QORV_CATCH("QorvSAPI5::ReleaseObjectFromList()")
}

// Needs a voice selected by FindVoiceType. A setup step that fails writes its own row and clears
// the result, but the later steps still run, so one attempt logs each step that failed before row
// 36 sums it up.
bool QorvSAPI5::OpenVoice() {
    QORV_TRY
    if (GetVoiceNumber() == -1) {
        return false;
    }
    // Must come before the token is taken, because CloseVoice sets m_cpVoiceToken to null.
    CloseVoice();
    void *token = nullptr;
    if (!TransferAttributesFromList(&token, nullptr, nullptr)) {
        return false;
    }
    m_cpVoiceToken = static_cast<platform::Sapi5Token *>(token);
    SpResult created = platform::kSpOk;
    m_cpVoice = Sapi5Voice::Create(m_source, m_output.get(), &created);
    if (!m_cpVoice) {
        WriteRow(35);
    }
    bool result = false;
    if (m_cpVoice && m_cpVoiceToken != nullptr &&
        m_cpVoice->SetVoice(m_cpVoiceToken) == platform::kSpOk) {
        result = true;
        // Set before the callback is registered, so that the first event already finds its voice.
        m_eventVoice = m_cpVoice.get();
        if (m_cpVoice->SetInterest(kEventInterest, kEventInterest) != platform::kSpOk) {
            WriteRow(37);
            result = false;
        }
        // The engine's address travels as the last argument and comes back to NotifyCallback as
        // lParam.
        if (m_cpVoice->SetNotifyCallbackFunction(&QorvSAPI5::NotifyCallback, 0,
                                                 reinterpret_cast<std::intptr_t>(this)) !=
            platform::kSpOk) {
            WriteRow(38);
            result = false;
        }
        if (m_cpVoice->SetPriority(platform::SPVPRI_OVER) != platform::kSpOk) {
            WriteRow(39);
            result = false;
        }
        if (m_cpVoice->SetAlertBoundary(platform::SPEI_VISEME) != platform::kSpOk) {
            WriteRow(40);
            result = false;
        }
        if (m_cpVoice->SetOutput(nullptr, true) != platform::kSpOk) {
            WriteRow(41);
            result = false;
        }
    }
    if (!result) {
        WriteRow(36);
    }
    SetStatusOpen(result);
    return result;
    QORV_CATCH("QorvSAPI5::OpenVoice()")
}

// The talk is stopped while the voice object still exists, because StopVoice purges the speech
// through it.
bool QorvSAPI5::CloseVoice() {
    QORV_TRY
    Stop();
    m_eventVoice = nullptr;
    m_cpVoice.reset();
    m_cpVoiceToken = nullptr;
    SetStatusOpen(false);
    return true;
    QORV_CATCH("QorvSAPI5::CloseVoice()")
}

// A talk under way is stopped first. Volume and rate go to the voice before the text, and the
// first step refused ends the call with nothing new spoken.
bool QorvSAPI5::PlayVoice(FLOAT32 speed, FLOAT32 pitch, FLOAT32 /*intonation*/, FLOAT32 volume) {
    QORV_TRY
    if (GetStatusSpeaking() && !StopVoice()) {
        return false;
    }
    SetStatusSilent(volume <= 0.0f);
    if (!m_cpVoice) {
        return false;
    }
    // With a default of 100, a factor of 0.5 gives 50, and 1.5 gives 150, which is cut to the
    // maximum of 100.
    const long volumeValue = static_cast<long>(
        ConvertParameter(GetVolumeMin(), GetVolumeMax(), GetVolumeDefault(), volume));
    SpResult hr = m_cpVoice->SetVolume(static_cast<unsigned short>(volumeValue));
    if (hr != platform::kSpOk) {
        WriteRow(82, hr);
        return false;
    }
    // With a default rate of 0, a factor of 1.5 gives -10 + 10 * 1.5 = 5. The cast drops the
    // fraction: 0.75 gives -2.5, sent as -2.
    const long rate =
        static_cast<long>(ConvertParameter(GetSpeedMin(), GetSpeedMax(), GetSpeedDefault(), speed));
    hr = m_cpVoice->SetRate(rate);
    if (hr != platform::kSpOk) {
        WriteRow(83, hr);
        return false;
    }
    const int absMiddle =
        static_cast<int>(ConvertParameter(GetPitchMin(), GetPitchMax(), GetPitchDefault(), pitch));
    // The script's text is escaped: it is spoken as it stands, never read as markup.
    const WSTRING spoken = L"<pitch absmiddle='" + std::to_wstring(absMiddle) + L"'/>" +
                           EscapeXml(WSTRING(GetTextW()));
    // The XML flag is needed for the leading pitch tag to be read as a tag, and the asynchronous
    // flag lets the call return while the talk goes on.
    hr = m_cpVoice->Speak(spoken.c_str(), platform::SPF_ASYNC | platform::SPF_IS_XML, nullptr);
    if (hr != platform::kSpOk) {
        WriteRow(84, hr);
        return false;
    }
    SetStatusSpeaking(true);
    return true;
    QORV_CATCH("QorvSAPI5::PlayVoice(FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation, "
               "FLOAT32 volume)")
}

// Without a voice this is false, and the base's Pause then leaves the status unpaused.
bool QorvSAPI5::PauseVoice() {
    QORV_TRY
    return m_cpVoice && m_cpVoice->Pause() == platform::kSpOk;
    QORV_CATCH("QorvSAPI5::PauseVoice()")
}

// On false the base's Resume keeps the pause status.
bool QorvSAPI5::ResumeVoice() {
    QORV_TRY
    return m_cpVoice && m_cpVoice->Resume() == platform::kSpOk;
    QORV_CATCH("QorvSAPI5::ResumeVoice()")
}

// Speaking a null text with the purge flag drops what is being spoken and queued, without adding
// anything new.
bool QorvSAPI5::StopVoice() {
    QORV_TRY
    if (!m_cpVoice ||
        m_cpVoice->Speak(nullptr, platform::SPF_PURGEBEFORESPEAK, nullptr) != platform::kSpOk) {
        return false;
    }
    SetStatusSpeaking(false);
    return true;
    QORV_CATCH("QorvSAPI5::StopVoice()")
}

// PlayVoice and the base's Stop ask this to decide whether there is a talk to end.
bool QorvSAPI5::GetStatusSpeaking() const {
    QORV_TRY
    if (!m_cpVoice || GetStatusPause()) {
        return QorvSpeech::GetStatusSpeaking();
    }
    // Preparing turns false only once the sound plays, so no gap falls between the two.
    return m_cpVoice->Preparing() || GetSpeechSound()->IsPlaying();
    QORV_CATCH("QorvSAPI5::GetStatusSpeaking()")
}

bool QorvSAPI5::GetStatusPreparing() {
    return m_cpVoice && m_cpVoice->Preparing();
}

DOUBLE64 QorvSAPI5::GetAudioLevel() const {
    QORV_TRY
    if (!m_cpVoice) {
        return QorvSpeech::GetAudioLevel();
    }
    // A signal level of 16384 gives 50, and 32768 gives 100. Anything louder is capped below.
    const DOUBLE64 level = GetSpeechSound()->GetSignalLevel() * 100.0 / kSignalFullScale;
    return level > 100.0 ? 100.0 : level;
    QORV_CATCH("QorvSAPI5::GetAudioLevel()")
}

bool QorvSAPI5::Initialize() {
    return true;
}

bool QorvSAPI5::Terminate() {
    return true;
}

void QorvSAPI5::NotifyCallback(std::uintptr_t /*wParam*/, std::intptr_t lParam) {
    QorvSAPI5 *engine = reinterpret_cast<QorvSAPI5 *>(lParam);
    if (engine == nullptr) {
        return;
    }
    // Read once, so that the null test and the loop work with the same pointer.
    Sapi5Voice *voice = engine->m_eventVoice;
    if (voice == nullptr) {
        return;
    }
    Sapi5Event event;
    unsigned long fetched = 0;
    while (voice->GetEvents(1, &event, &fetched) == platform::kSpOk && fetched == 1) {
        switch (event.eventId) {
        case platform::SPEI_START_INPUT_STREAM:
            engine->SetStatusSpeaking(true);
            break;
        case platform::SPEI_END_INPUT_STREAM:
            // Brings the stored level back to zero, so that it does not stay at the last value
            // reported.
            engine->SetAudioLevel(0.0);
            engine->SetStatusSpeaking(false);
            break;
        case platform::SPEI_TTS_AUDIO_LEVEL:
            // GetStatusSpeaking asks the voice and the sound here, or the base's status when
            // paused. A level that comes while neither speaks is dropped.
            if (engine->GetStatusSpeaking()) {
                engine->SetAudioLevel(static_cast<DOUBLE64>(event.lParam));
            }
            break;
        // The interest mask covers more events than are handled. The others are fetched too, which
        // moves the loop on to the next one.
        default:
            break;
        }
    }
}

} // namespace qorv
