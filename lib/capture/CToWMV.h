#pragma once
// The capture object: the capture settings, the two input media types that the frame writer
// and the sound capture are set up with, the recording mixer switch, and the encoding of the
// captured frames and recording into a video file with a JPEG thumbnail.
#include <cstdint>
#include <string>
#include <vector>

#include "sound/CMixerControl.h"
#include "capture/CaptureMediaTypes.h"
#include "capture/CaptureSettingsForm.h"
#include "foundation/Log.h"
#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"

namespace qorv {

class CWAVFile;
namespace platform {
class CaptureEncoder;
}

class QORV_API CToWMV {
public:
    CToWMV();
    virtual ~CToWMV();
    CToWMV(const CToWMV &) = delete;
    CToWMV &operator=(const CToWMV &) = delete;

    //! Stores the owner of the capture dialogs.
    void Init(void *instance, std::uintptr_t parentWindow);
    //! The audio or the video input type; E_INVALIDARG for another major type or a null `type`.
    HRESULT GetInputMediaType(GUID majorType, WM_MEDIA_TYPE **type);
    //! With the automatic mixer setting: points the recording line at playback (true) or puts
    //! it back (false).
    void ControlMixer(bool capture);
    //! Rebuilds both types from the settings; an unknown size index keeps the video format.
    HRESULT RebuildInputMediaType();
    //! Encodes the frames of `frameFolder` and the recording of `wavFolder` into `wmvPath`, and
    //! the frame at `thumbnailTime` (0: none) into `thumbnailPath`. Null types: the object's own.
    HRESULT ToWMV(const WCS16 *wavFolder, const WCS16 *frameFolder, const WCS16 *wmvPath,
                  const WCS16 *thumbnailPath, uINT32 thumbnailTime, WM_MEDIA_TYPE *audioType,
                  WM_MEDIA_TYPE *videoType);

    //! ToWMV of a capture's own files: the frames named in `frames` (as the frame writer wrote
    //! them) and the recording, both in `folder`, a folder of the user's own that no one else
    //! may enter; no other name in it is read.
    HRESULT ToWMVFrames(const WCS16 *folder, const std::vector<std::string> &frames,
                        const WCS16 *wmvPath, const WCS16 *thumbnailPath, uINT32 thumbnailTime);

    static bool Failed(HRESULT result) { return result < 0; }
    static bool Succeeded(HRESULT result) { return result >= 0; }

    //! The names matching `prefix`*`suffix` in `folder` (UTF-8 names): start frames ("@vyn-")
    //! first, then by their number. E_FAIL when the folder cannot be read.
    static HRESULT GetFiles(const std::string &folder, const std::string &prefix,
                            const std::string &suffix, std::vector<std::string> &names);
    //! A later frame's number (false); 0 and true for a start frame or recording; false and
    //! `tick` untouched for any other name.
    static bool GetTickFromFilename(const std::string &name, uINT32 *tick);
    //! The number in a capture file name ("@vyn-" or "vyn-", 16 digits, then the extension);
    //! false unless it is a whole 32-bit unsigned number.
    static bool ParseStamp(const std::string &name, const std::string &prefix,
                           const std::string &extension, uINT32 &stamp);

    //! Video size of a size index (160 x 120, 320 x 240, 640 x 480); false for others.
    static bool SizeOfIndex(uINT32 index, int &width, int &height);
    //! Video bit rate of the size index and quality; audio bit rate of the rate and channels.
    static std::int64_t VideoBitRate(uINT32 sizeIndex, std::int32_t quality);
    static std::int64_t AudioBitRate(uINT32 sampleRate, uINT32 channels);
    //! Ends the capture's state as failed, for `failure`, without an encoding: a capture whose
    //! frames or recording could not be written.
    void MarkFailed(E_CAPTURE_FAILURE failure);

    // ---- The capture dialogs. The logic is here; the installed QorvDialogs shows them. ----

    //! The modal settings dialog: 1 start, 2 cancel, -1 when no dialog can be shown.
    int ShowSettingsDialog();
    //! A command of the settings dialog (a control id): the browse buttons fill their field,
    //! Start takes the settings. Returns what the dialog ends with (1, 2), 0 to keep it open.
    static int MovieOptionDlg(CaptureSettingsForm &dialog, int command);
    //! Fills the dialog from the settings and the configured language; returns 1.
    static int InitDialog(CaptureSettingsForm &dialog, CToWMV *object);
    //! InitDialog and MovieOptionDlg on this object, for the dialogs of the player program and
    //! the control: virtual, so that they reach them through the object the engine hands to
    //! QorvDialogs::CaptureSettings and the library exports none of this class.
    virtual int InitSettingsForm(CaptureSettingsForm &dialog);
    virtual int SettingsFormCommand(CaptureSettingsForm &dialog, int command);
    //! Takes the settings from the dialog; false for a null object.
    static bool EndDialog(const CaptureSettingsForm &dialog, CToWMV *object);
    //! Lets the user choose a folder for the edit field `field`; a cancelled choice keeps it.
    static void SelectFolder(CaptureSettingsForm &dialog, CToWMV *object, int field,
                             const WSTRING &prompt);
    //! The capturing dialog: its template number and its texts in `m_Language`.
    static int GetDialogBoxTemplateName() { return 131; }
    const WCS16 *GetStringCapturingDlgCaption() const;
    const WCS16 *GetStringCapturingDlgOK() const;
    const WCS16 *GetStringCapturingDlgCancel() const;
    //! A text of the capture dialogs in `language` (0 Japanese, 1 English; others Japanese).
    static const WCS16 *GetText(CaptureText text, int language);

    std::uintptr_t m_hWndParent;
    std::uintptr_t m_hWndProgress;
    void *m_hInstance;
    WCS16 m_WorkFolder[260];
    WCS16 m_OutputFolder[260];
    CMixerControl m_MixerControl;
    std::int32_t m_Quality;
    CHAR8 m_ErrorText[1024];
    std::uintptr_t m_hWndOption;
    WM_MEDIA_TYPE *m_pAudioMediaType;
    WM_MEDIA_TYPE *m_pVideoMediaType;
    uINT32 m_SizeIndex;
    std::int32_t m_FrameDuration;
    uINT32 m_SamplesPerSec;
    uINT32 m_BitsPerSample;
    uINT32 m_Channels;
    uINT32 m_ProfileVersion;
    uINT32 m_ProfileIndex;
    bool m_AutoMixer;
    uINT32 m_EncodeState;
    //! Why the last encoding failed (E_CAPTURE_FAILURE_NONE while it runs and after a success);
    //! read from other threads like the state.
    std::int32_t m_EncodeFailure;
    E_LANGUAGE_SETTING m_Language; //!< read at construction; Japanese without a store

private:
    //! Sets `failure` to why it fails.
    //! With `recorded`, those frames are encoded; without, the ones `frameFolder` holds.
    HRESULT ConvertTo(const std::string &wavFolder, const std::string &frameFolder,
                      const std::vector<std::string> *recorded, const std::string &wmvPath, const std::string &thumbnailPath,
                      uINT32 thumbnailTime, const WM_MEDIA_TYPE *audioType,
                      const WM_MEDIA_TYPE *videoType, E_CAPTURE_FAILURE &failure);
    //! Where the sound stands: samples written from the first frame's time on, and silent
    //! samples still to come before the recording's first.
    struct AudioPlacement {
        std::int64_t written = 0;
        std::int64_t leadSilence = 0;
    };
    //! Writes the sound up to sample `until` in chunks of at most a second: the recording
    //! after the lead-in silence, silence after its end.
    HRESULT WriteAudioStream(CWAVFile &wav, platform::CaptureEncoder &encoder,
                             AudioPlacement &placement, std::int64_t until);
    void LogError(const char *format, ...) __attribute__((format(printf, 2, 3)));
    //! ToWMV and ToWMVFrames: the state and the reason around ConvertTo.
    HRESULT Encode(const std::string &wavFolder, const std::string &frameFolder,
                   const std::vector<std::string> *recorded, const WCS16 *wmvPath,
                   const WCS16 *thumbnailPath, uINT32 thumbnailTime, WM_MEDIA_TYPE *audioType,
                   WM_MEDIA_TYPE *videoType);

    std::vector<std::uint8_t> m_AudioTypeBlock;
    std::vector<std::uint8_t> m_VideoTypeBlock;
};

} // namespace qorv
