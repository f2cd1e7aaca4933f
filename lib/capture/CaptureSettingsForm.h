#pragma once
// The capture settings dialog apart from the toolkit that shows it: its controls (ids, kinds,
// groups and built-in texts) as data, and the form a host copies to and from its controls: the
// text of each control, which buttons are checked, the window and the capture object it serves.
// The capture object fills and reads the form (CToWMV::InitDialog, CToWMV::EndDialog).
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"

namespace qorv {

class CToWMV;

//! Control ids of the capture settings dialog; the dialog itself is 0.
enum CaptureControlId : int {
    IDC_CAPTURE_DIALOG = 0,
    IDC_CAPTURE_START = 1,
    IDC_CAPTURE_CANCEL = 2,
    IDC_SIZE_160X120 = 1000,
    IDC_SIZE_320X240 = 1001,
    IDC_SIZE_640X480 = 1002,
    IDC_RATE_10FPS = 1003,
    IDC_RATE_15FPS = 1004,
    IDC_RATE_30FPS = 1005,
    IDC_QUALITY_LOW = 1006,
    IDC_SAMPLE_8KHZ = 1007,
    IDC_SAMPLE_22KHZ = 1008,
    IDC_SAMPLE_44KHZ = 1009,
    IDC_BITS_8 = 1010,
    IDC_BITS_16 = 1011,
    IDC_MONO = 1012,
    IDC_STEREO = 1013,
    IDC_WORK_FOLDER = 1014,
    IDC_OUTPUT_FOLDER = 1015,
    IDC_WORK_BROWSE = 1016,
    IDC_OUTPUT_BROWSE = 1017,
    IDC_AUTO_MIXER = 1018,
    IDC_QUALITY_MID = 1019,
    IDC_QUALITY_HIGH = 1020,
    IDC_VIDEO_BOX = 1021,
    IDC_AUDIO_BOX = 1022,
    IDC_SIZE_BOX = 1023,
    IDC_RATE_BOX = 1024,
    IDC_QUALITY_BOX = 1025,
    IDC_SAMPLE_RATE_BOX = 1026,
    IDC_SAMPLE_SIZE_BOX = 1027,
    IDC_CHANNEL_BOX = 1028,
    IDC_WORK_LABEL = 1029,
    IDC_OUTPUT_LABEL = 1030,
};

//! The progress bar of the encoding dialog.
constexpr int IDC_ENCODING_PROGRESS = 1019;

enum class CaptureControlKind : int {
    GroupBox,
    Radio,         //!< automatic radio button
    RadioGroup,    //!< automatic radio button that starts a group
    CheckBox,      //!< automatic check box
    Label,         //!< static text
    Folder,        //!< read-only edit field
    Button,        //!< push button
    DefaultButton, //!< the default push button
};

//! One control: its id, kind, the group box it sits in (0: the dialog) and the text it is made
//! with (Japanese).
struct CaptureControl {
    int id;
    CaptureControlKind kind;
    int box;
    const WCS16 *text;
};

//! The texts of the capture dialogs, in the order of the language table.
enum class CaptureText : int {
    SettingsTitle,
    Video,
    FrameSize,
    FrameRate,
    Quality,
    Low,
    Mid,
    High,
    Audio,
    SampleRate,
    SampleSize,
    Channel,
    Mono,
    Stereo,
    AutoMixer,
    WorkFolderLabel,
    WorkBrowse,
    WorkPrompt,
    OutputFolderLabel,
    OutputBrowse,
    OutputPrompt,
    Start,
    Cancel,
    BrowserTitle,
    BrowserCancel,
    CapturingCaption,
    CapturingSave,
    CapturingCancel,
    Count
};

struct QORV_API CaptureSettingsForm {
    //! The controls of the dialog as it is made: the built-in texts, nothing checked.
    CaptureSettingsForm();

    //! The controls in the dialog's order.
    static const CaptureControl *Controls(std::size_t &count);
    //! The built-in title of the dialog, and of the encoding dialog (never translated).
    static const WCS16 *TemplateTitle();
    static const WCS16 *EncodingTitle();

    bool IsChecked(int id) const { return checked.count(id) != 0; }
    void SetChecked(int id, bool on);
    //! The text of a control (0: the title); empty for an unknown id.
    WSTRING Text(int id) const;
    void SetText(int id, const WSTRING &text) { texts[id] = text; }

    std::uintptr_t window = 0; //!< the host's handle of the dialog, 0 when it has none
    CToWMV *object = nullptr;  //!< the capture object, set by InitDialog
    std::map<int, WSTRING> texts;
    std::set<int> checked;
};

} // namespace qorv
