/*
 * Keeps the state of the settings dialog apart from any window: a fixed table of controls, and in
 * each form a text by control id and the set of checked ids. The constructor fills in the Japanese
 * texts and sets no check marks; CToWMV::InitDialog then adds the language and the settings, and
 * CToWMV::EndDialog reads the form back. Ids link the table to the rows and radio groups in the
 * dialog logic, so a new control has to be entered in both places.
 */
#include "capture/CaptureSettingsForm.h"

namespace qorv {

namespace {

using K = CaptureControlKind;

// The settings dialog's controls in their order; the first radio button of each group starts
// it. The radio labels are never translated.
const CaptureControl kControls[] = {
    {IDC_VIDEO_BOX, K::GroupBox, 0, L"映像"},
    {IDC_SIZE_BOX, K::GroupBox, IDC_VIDEO_BOX, L"横、縦"},
    {IDC_SIZE_160X120, K::RadioGroup, IDC_SIZE_BOX, L"160x120"},
    {IDC_SIZE_320X240, K::Radio, IDC_SIZE_BOX, L"320x240"},
    {IDC_SIZE_640X480, K::Radio, IDC_SIZE_BOX, L"640x480"},
    {IDC_RATE_BOX, K::GroupBox, IDC_VIDEO_BOX, L"フレームレート"},
    {IDC_RATE_10FPS, K::RadioGroup, IDC_RATE_BOX, L"10 fps"},
    {IDC_RATE_15FPS, K::Radio, IDC_RATE_BOX, L"15 fps"},
    {IDC_RATE_30FPS, K::Radio, IDC_RATE_BOX, L"30 fps"},
    {IDC_QUALITY_BOX, K::GroupBox, IDC_VIDEO_BOX, L"画質"},
    {IDC_QUALITY_LOW, K::RadioGroup, IDC_QUALITY_BOX, L"低"},
    {IDC_QUALITY_MID, K::Radio, IDC_QUALITY_BOX, L"中"},
    {IDC_QUALITY_HIGH, K::Radio, IDC_QUALITY_BOX, L"高"},
    {IDC_AUDIO_BOX, K::GroupBox, 0, L"音声"},
    {IDC_SAMPLE_RATE_BOX, K::GroupBox, IDC_AUDIO_BOX, L"サンプルレート"},
    {IDC_SAMPLE_8KHZ, K::RadioGroup, IDC_SAMPLE_RATE_BOX, L"8kHz"},
    {IDC_SAMPLE_22KHZ, K::Radio, IDC_SAMPLE_RATE_BOX, L"22.05kHz"},
    {IDC_SAMPLE_44KHZ, K::Radio, IDC_SAMPLE_RATE_BOX, L"44.1kHz"},
    {IDC_SAMPLE_SIZE_BOX, K::GroupBox, IDC_AUDIO_BOX, L"サンプルサイズ"},
    {IDC_BITS_8, K::RadioGroup, IDC_SAMPLE_SIZE_BOX, L"8bit"},
    {IDC_BITS_16, K::Radio, IDC_SAMPLE_SIZE_BOX, L"16bit"},
    {IDC_CHANNEL_BOX, K::GroupBox, IDC_AUDIO_BOX, L"チャンネル"},
    {IDC_MONO, K::RadioGroup, IDC_CHANNEL_BOX, L"モノ"},
    {IDC_STEREO, K::Radio, IDC_CHANNEL_BOX, L"ステレオ"},
    {IDC_AUTO_MIXER, K::CheckBox, IDC_AUDIO_BOX, L"自動的にミキサーを設定する"},
    {IDC_WORK_LABEL, K::Label, 0, L"作業フォルダ:"},
    {IDC_WORK_FOLDER, K::Folder, 0, L""},
    {IDC_WORK_BROWSE, K::Button, 0, L"参照"},
    {IDC_OUTPUT_LABEL, K::Label, 0, L"出力先フォルダ:"},
    {IDC_OUTPUT_FOLDER, K::Folder, 0, L""},
    {IDC_OUTPUT_BROWSE, K::Button, 0, L"参照"},
    {IDC_CAPTURE_START, K::DefaultButton, 0, L"スタート"},
    {IDC_CAPTURE_CANCEL, K::Button, 0, L"キャンセル"},
};

} // namespace

CaptureSettingsForm::CaptureSettingsForm() {
    // The title has no row in kControls, so it is entered separately under the dialog's own id.
    texts[IDC_CAPTURE_DIALOG] = TemplateTitle();
    for (const CaptureControl &control : kControls)
        texts[control.id] = control.text;
}

// The table is static, so the pointer stays valid while the program runs and must not be freed.
const CaptureControl *CaptureSettingsForm::Controls(std::size_t &count) {
    count = sizeof kControls / sizeof kControls[0];
    return kControls;
}

// The same words as the Japanese SettingsTitle text of CToWMV; a change belongs in both.
const WCS16 *CaptureSettingsForm::TemplateTitle() {
    return L"キャプチャー設定";
}

// Takes no language: the one text serves both.
const WCS16 *CaptureSettingsForm::EncodingTitle() {
    return L"Encoding...";
}

// Leaves the other buttons of a radio group alone; whoever checks one must clear the rest, as
// CheckGroup does. Clearing an id that is not checked does nothing.
void CaptureSettingsForm::SetChecked(int id, bool on) {
    if (on)
        checked.insert(id);
    else
        checked.erase(id);
}

WSTRING CaptureSettingsForm::Text(int id) const {
    // Looked up with find, since operator[] would add an entry and cannot be used in a const
    // method. An unknown id gives an empty text, which EndDialog stores as an empty folder.
    const auto found = texts.find(id);
    return found != texts.end() ? found->second : WSTRING();
}

} // namespace qorv
