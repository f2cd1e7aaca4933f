// The capture object's dialogs: the settings dialog's logic on a form that the installed
// QorvDialogs copies to and from its controls, the folder choice, and the texts by language.
#include <cwchar>

#include "QorvDialogs.h"
#include "capture/CToWMV.h"
#include "foundation/ConfigData.h"

namespace qorv {

namespace {

// One less than the 260 characters of m_WorkFolder and m_OutputFolder, which leaves room for the
// terminator. Raising it without enlarging both arrays would let CopyFolder write past their end.
constexpr std::size_t kFolderLength = 259; // characters a folder field keeps

// One text in both languages. InitDialog puts the rows with a control of 0 or more into the form;
// a row with -1 can be had through GetText alone.
struct TextRow {
    CaptureText text;
    int control; //!< the settings dialog's control that shows it (0: the title), -1 none
    const WCS16 *japanese;
    const WCS16 *english;
};

// GetText finds a row by its first member, so the order of the rows is free. Of two rows for the
// same text it would use the first.
const TextRow kTexts[] = {
    {CaptureText::SettingsTitle, IDC_CAPTURE_DIALOG, L"キャプチャー設定", L"Capture Options"},
    {CaptureText::Video, IDC_VIDEO_BOX, L"映像", L"Video"},
    {CaptureText::FrameSize, IDC_SIZE_BOX, L"横、縦", L"H x V"},
    {CaptureText::FrameRate, IDC_RATE_BOX, L"フレームレート", L"Frame Rate"},
    {CaptureText::Quality, IDC_QUALITY_BOX, L"画質", L"Quality"},
    {CaptureText::Low, IDC_QUALITY_LOW, L"低", L"Low"},
    {CaptureText::Mid, IDC_QUALITY_MID, L"中", L"Mid"},
    {CaptureText::High, IDC_QUALITY_HIGH, L"高", L"High"},
    {CaptureText::Audio, IDC_AUDIO_BOX, L"音声", L"Audio"},
    {CaptureText::SampleRate, IDC_SAMPLE_RATE_BOX, L"サンプルレート", L"Sampling Rate"},
    {CaptureText::SampleSize, IDC_SAMPLE_SIZE_BOX, L"サンプルサイズ", L"Sampling Size"},
    {CaptureText::Channel, IDC_CHANNEL_BOX, L"チャンネル", L"Channel"},
    {CaptureText::Mono, IDC_MONO, L"モノ", L"Mono"},
    {CaptureText::Stereo, IDC_STEREO, L"ステレオ", L"Stereo"},
    {CaptureText::AutoMixer, IDC_AUTO_MIXER, L"自動的にミキサーを設定する",
     L"Automatic Mixer Setting"},
    {CaptureText::WorkFolderLabel, IDC_WORK_LABEL, L"作業フォルダ:", L"Work Folder:"},
    {CaptureText::WorkBrowse, IDC_WORK_BROWSE, L"参照", L"Browse"},
    {CaptureText::WorkPrompt, -1,
     L"動画のキャプチャーデータを一時的に保存する作業フォルダを選択してください。",
     L"Please select working directory where captured moving images will be temporarily "
     L"stored."},
    {CaptureText::OutputFolderLabel, IDC_OUTPUT_LABEL, L"出力先フォルダ:", L"Output Folder:"},
    {CaptureText::OutputBrowse, IDC_OUTPUT_BROWSE, L"参照", L"Browse"},
    {CaptureText::OutputPrompt, -1, L"動画ファイルの出力先フォルダを選択してください。",
     L"Please select output directory where movie files will be written."},
    {CaptureText::Start, IDC_CAPTURE_START, L"スタート", L"Start"},
    {CaptureText::Cancel, IDC_CAPTURE_CANCEL, L"キャンセル", L"Cancel"},
    {CaptureText::BrowserTitle, -1, L"フォルダの参照", L"Browse for Folder"},
    {CaptureText::BrowserCancel, -1, L"キャンセル", L"Cancel"},
    {CaptureText::CapturingCaption, -1, L"キャプチャー中です", L"Now Capturing..."},
    {CaptureText::CapturingSave, -1, L"キャプチャーを中断して保存する", L"Save up to Now"},
    {CaptureText::CapturingCancel, -1, L"キャンセル", L"Cancel"},
};
// Compares counts only: a forgotten row stops the build, but a doubled row would hide a missing
// one.
static_assert(sizeof kTexts / sizeof kTexts[0] == static_cast<std::size_t>(CaptureText::Count),
              "one row a text");

//! One radio group: its buttons in order and the setting each stands for.
template <class T> struct RadioGroup {
    int ids[3];
    T values[3];
    // Entries in use. The two-button groups fill their third slot with 0, and the loops stop
    // before it.
    std::size_t count;
};

// The values are the size indices that SizeOfIndex takes.
const RadioGroup<uINT32> kSizeGroup = {
    {IDC_SIZE_160X120, IDC_SIZE_320X240, IDC_SIZE_640X480}, {0, 1, 2}, 3};
// Frame durations in units of 100 ns: 10000000 / 1000000 is 10 fps, 10000000 / 666666 about 15,
// and 10000000 / 333333 about 30. The match is exact, so a duration of 666667 would check no
// button.
const RadioGroup<std::int32_t> kRateGroup = {
    {IDC_RATE_10FPS, IDC_RATE_15FPS, IDC_RATE_30FPS}, {1000000, 666666, 333333}, 3};
const RadioGroup<std::int32_t> kQualityGroup = {
    {IDC_QUALITY_LOW, IDC_QUALITY_MID, IDC_QUALITY_HIGH}, {20, 50, 100}, 3};
const RadioGroup<uINT32> kSampleRateGroup = {
    {IDC_SAMPLE_8KHZ, IDC_SAMPLE_22KHZ, IDC_SAMPLE_44KHZ}, {8000, 22050, 44100}, 3};
const RadioGroup<uINT32> kBitsGroup = {{IDC_BITS_8, IDC_BITS_16, 0}, {8, 16, 0}, 2};
const RadioGroup<uINT32> kChannelGroup = {{IDC_MONO, IDC_STEREO, 0}, {1, 2, 0}, 2};

//! Checks the button of `value`, and only it; a value outside the list checks none.
template <class T>
void CheckGroup(CaptureSettingsForm &dialog, const RadioGroup<T> &group, T value) {
    // Each button is set on or off, which also clears an older check. With 44100 in
    // kSampleRateGroup the three calls pass false, false and true.
    for (std::size_t i = 0; i < group.count; ++i) {
        dialog.SetChecked(group.ids[i], group.values[i] == value);
    }
}

//! The value of the first checked button; none checked keeps `setting`.
template <class T>
void ReadGroup(const CaptureSettingsForm &dialog, const RadioGroup<T> &group, T &setting) {
    // Together with CheckGroup this preserves a setting that no button stands for: a quality of 75
    // checks none of 20, 50 and 100, and if the user picks none either, it is still 75 after
    // Start.
    for (std::size_t i = 0; i < group.count; ++i) {
        if (dialog.IsChecked(group.ids[i])) {
            setting = group.values[i];
            return;
        }
    }
}

//! At most 259 characters and the terminator.
void CopyFolder(WCS16 *target, const WSTRING &text) {
    const WSTRING cut = text.substr(0, kFolderLength);
    // The extra character is the terminator that c_str() supplies, so at most 260 are copied and
    // an empty text writes just the terminator.
    std::wmemcpy(target, cut.c_str(), cut.size() + 1);
}

//! The configuration store, or null when it cannot be had.
const ConfigData *Store() {
    // An exception from the store ends here as null, which the callers take as "no language
    // configured" and carry on.
    try {
        return ConfigData::GetInstance();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

// The result points to a string literal: callers may keep it and must not free it.
const WCS16 *CToWMV::GetText(CaptureText text, int language) {
    for (const TextRow &row : kTexts) {
        if (row.text == text) {
            return language == E_LANGUAGE_ENGLISH ? row.english : row.japanese;
        }
    }
    // Reached only by a value without a row, such as Count; callers get an empty text and need no
    // null check.
    return L"";
}

// This and the next two use the language stored in the object, whereas InitDialog asks the store
// each time the settings dialog is filled.
const WCS16 *CToWMV::GetStringCapturingDlgCaption() const {
    return GetText(CaptureText::CapturingCaption, m_Language);
}

const WCS16 *CToWMV::GetStringCapturingDlgOK() const {
    return GetText(CaptureText::CapturingSave, m_Language);
}

const WCS16 *CToWMV::GetStringCapturingDlgCancel() const {
    return GetText(CaptureText::CapturingCancel, m_Language);
}

int CToWMV::ShowSettingsDialog() {
    return QorvDialogs::Get().CaptureSettings(*this);
}

int CToWMV::InitDialog(CaptureSettingsForm &dialog, CToWMV *object) {
    // Without a store the dialog keeps the texts it was made with.
    if (const ConfigData *config = Store()) {
        const int language = config->GetLanguage();
        for (const TextRow &row : kTexts) {
            if (row.control >= 0) {
                dialog.SetText(row.control,
                               language == E_LANGUAGE_ENGLISH ? row.english : row.japanese);
            }
        }
    }
    // Set before the null check, so that a form without an object carries null and MovieOptionDlg
    // can tell.
    dialog.object = object;
    if (object == nullptr) {
        return 1;
    }
    object->m_hWndOption = dialog.window;
    CheckGroup(dialog, kSizeGroup, object->m_SizeIndex);
    CheckGroup(dialog, kRateGroup, object->m_FrameDuration);
    CheckGroup(dialog, kQualityGroup, object->m_Quality);
    CheckGroup(dialog, kSampleRateGroup, object->m_SamplesPerSec);
    CheckGroup(dialog, kBitsGroup, object->m_BitsPerSample);
    CheckGroup(dialog, kChannelGroup, object->m_Channels);
    dialog.SetText(IDC_WORK_FOLDER, object->m_WorkFolder);
    dialog.SetText(IDC_OUTPUT_FOLDER, object->m_OutputFolder);
    dialog.SetChecked(IDC_AUTO_MIXER, object->m_AutoMixer);
    // Brings the two media types in line with the settings now shown, even if the user then
    // cancels.
    object->RebuildInputMediaType();
    return 1;
}

int CToWMV::InitSettingsForm(CaptureSettingsForm &dialog) {
    return InitDialog(dialog, this);
}

int CToWMV::SettingsFormCommand(CaptureSettingsForm &dialog, int command) {
    // MovieOptionDlg is static and takes its object from the form, so the form is pointed at this
    // one before each command, whatever it carried before.
    dialog.object = this;
    return MovieOptionDlg(dialog, command);
}

bool CToWMV::EndDialog(const CaptureSettingsForm &dialog, CToWMV *object) {
    if (object == nullptr) {
        return false;
    }
    ReadGroup(dialog, kSizeGroup, object->m_SizeIndex);
    ReadGroup(dialog, kRateGroup, object->m_FrameDuration);
    ReadGroup(dialog, kQualityGroup, object->m_Quality);
    ReadGroup(dialog, kSampleRateGroup, object->m_SamplesPerSec);
    ReadGroup(dialog, kBitsGroup, object->m_BitsPerSample);
    ReadGroup(dialog, kChannelGroup, object->m_Channels);
    // Unlike a radio group, an unchecked box is a value of its own and switches the setting off.
    object->m_AutoMixer = dialog.IsChecked(IDC_AUTO_MIXER);
    // Has to follow the reads above: the types are built from the members, and an earlier call
    // would describe the previous settings.
    object->RebuildInputMediaType();
    CopyFolder(object->m_WorkFolder, dialog.Text(IDC_WORK_FOLDER));
    CopyFolder(object->m_OutputFolder, dialog.Text(IDC_OUTPUT_FOLDER));
    return true;
}

void CToWMV::SelectFolder(CaptureSettingsForm &dialog, CToWMV *object, int field,
                          const WSTRING &prompt) {
    if (object == nullptr) {
        return;
    }
    // Cut to the length that EndDialog would store, so the browser starts from the folder the
    // capture would really use.
    const WSTRING current = dialog.Text(field).substr(0, kFolderLength);
    // The browser's own title unless a store gives the language.
    const ConfigData *config = Store();
    // The title follows the store's language, while the prompt arrives from MovieOptionDlg in the
    // object's m_Language.
    const WSTRING title =
        config != nullptr ? GetText(CaptureText::BrowserTitle, config->GetLanguage()) : L"";
    const WSTRING chosen = QorvDialogs::Get().BrowseFolder(current, prompt, title);
    // An empty choice means the user cancelled. A chosen folder goes into the form only; the
    // object gets it in EndDialog, so cancelling the settings dialog drops it.
    if (!chosen.empty()) {
        dialog.SetText(field, chosen);
    }
}

int CToWMV::MovieOptionDlg(CaptureSettingsForm &dialog, int command) {
    CToWMV *object = dialog.object;
    // Without an object the prompts would be Japanese, though SelectFolder then returns before
    // showing any.
    const int language = object != nullptr ? object->m_Language : E_LANGUAGE_JAPANESE;
    switch (command) {
    case IDC_WORK_BROWSE:
        SelectFolder(dialog, object, IDC_WORK_FOLDER, GetText(CaptureText::WorkPrompt, language));
        return 0;
    case IDC_OUTPUT_BROWSE:
        SelectFolder(dialog, object, IDC_OUTPUT_FOLDER,
                     GetText(CaptureText::OutputPrompt, language));
        return 0;
    case IDC_CAPTURE_START:
        // EndDialog fails only for a null object; the 0 then keeps the dialog open instead of
        // starting a capture with nothing to hold its settings.
        return EndDialog(dialog, object) ? 1 : 0;
    case IDC_CAPTURE_CANCEL:
        // Nothing is read from the form, so the object's settings stay as they were.
        return 2;
    default:
        // Radio buttons and the check box need no handling here, because EndDialog reads their
        // state at Start.
        return 0;
    }
}

} // namespace qorv
