// The settings dialog of the main window: made once in the set-up, run by the Settings
// command, its result taken over into the player state, the editor and the engine.
#include <wx/stc/stc.h>

#include "QorvPlayer.h"
#include "qorvpl/app/QorvplDlg.h"
#include "qorvpl/core/PlayerSettings.h"
#include "qorvpl/ui/ConfigDlg.h"
#include "qorvpl/ui/EditDlg.h"
#include "qorvpl/ui/QorvEditor.h"

namespace qorvpl {

namespace {

constexpr std::size_t kFaceLimit = 31;
constexpr int kTwipsPerPoint = 20;

// The take-over's calls on this window's editor and player.
class Receiver : public SettingsReceiver {
public:
    Receiver(CEditDlg &editor, qorv::QorvPlayer *player, const EditorFont &font)
        : m_editor(editor), m_player(player), m_font(font) {}

    void ApplyEditorFont(const std::wstring &face, int heightTwips, bool wrapLines) override {
        wxFontInfo info(static_cast<double>(heightTwips) / kTwipsPerPoint);
        info.FaceName(wxString(face)).Bold(m_font.bold).Italic(m_font.italic);
        m_editor.Editor()->StyleSetFont(wxSTC_STYLE_DEFAULT, wxFont(info));
        m_editor.Editor()->StyleClearAll();
        m_editor.SetWordWrap(wrapLines);
    }
    void setUseConverter(int use) override {
        if (m_player != nullptr)
            m_player->setUseConverter(use == 1);
    }

private:
    CEditDlg &m_editor;
    qorv::QorvPlayer *m_player;
    const EditorFont &m_font;
};

} // namespace

void CqorvplDlg::MakeSettingsDialog() {
    EditorFont font;
    font.face = m_state.GetFontName().substr(0, kFaceLimit);
    font.heightTwips = m_state.fontSize * kTwipsPerPoint;
    m_configDlg = new CConfigDlg(this, font);
    m_configDlg->wordWrap = m_state.editReturn != 0 ? 1 : 0;
    m_configDlg->SetSkinPath(m_state.GetSkinPath());
    m_configDlg->convert = m_state.qorvConvert != 0 ? 1 : 0;
    m_configDlg->archiveOutput = m_state.bomOutput;
}

void CqorvplDlg::OnSettings() {
    if (m_editor == nullptr)
        return;
    // Made at its first showing rather than at start, then kept with what it holds.
    if (m_configDlg == nullptr)
        MakeSettingsDialog();
    if (m_configDlg->ShowModal() != wxID_OK)
        return;
    const EditorFont &font = m_configDlg->CommittedFont();
    SettingsDialogResult result;
    result.skinFolder = m_configDlg->GetSkinPath(); // used from the next start
    result.fontFace = font.face;
    result.fontHeightTwips = font.heightTwips;
    result.wrapLines = m_configDlg->wordWrap != 0;
    result.useConverter = m_configDlg->convert == 1;
    result.bomOutput = m_configDlg->archiveOutput;
    Receiver receiver(*m_editor, m_player, font);
    TakeOverSettings(result, m_state, receiver);
}

void CqorvplDlg::DropSettingsDialog() {
    if (m_configDlg == nullptr)
        return;
    m_configDlg->Destroy();
    m_configDlg = nullptr;
}

} // namespace qorvpl
