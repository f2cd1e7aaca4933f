/*
 * Edits a set of settings in controls and hands them back when OK is pressed. The constructor
 * builds the controls without texts; each ShowModal then runs Initialise, which loads labels and
 * values before the window appears. The font has two copies: the font button changes m_working, OK
 * copies it to m_committed, and Cancel copies it back. The other settings live in their controls
 * during a run and are written to the members by OnOk. The skin box and m_skinFolders are parallel
 * lists, so a box index leads to a folder.
 */
#include "qorvpl/ui/ConfigDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "QorvDialogs.h"
#include "platform/CodePage.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"
#include "frontend/core/MessageTable.h"
#include "qorvpl/core/SkinTable.h"

namespace qorvpl {

namespace fs = qorv::platform;

namespace {

constexpr std::size_t kFaceLimit = 31;
constexpr int kTwipsPerPoint = 20;
constexpr int kGap = 6;

std::wstring Text(E_MESSAGE_KEY key) {
    return CMessageTable::GetInstance().Text(key);
}

// The result is used for paths and skin folders, which the dialog keeps as wide text while the
// directory listing gives bytes.
std::wstring Wide(const std::string &bytes) {
    std::wstring text;
    fs::CodePage::ToWide(fs::CodePage::kUtf8, bytes.data(), bytes.size(), text);
    return text;
}

} // namespace

// Labels stay empty here because Initialise sets them anew for each run from the message table.
CConfigDlg::CConfigDlg(wxWindow *owner, const EditorFont &font)
    : wxDialog(owner, wxID_ANY, wxEmptyString) {
    m_working = font;
    m_working.face = m_working.face.substr(0, kFaceLimit);
    m_committed = m_working;

    auto *top = new wxBoxSizer(wxVERTICAL);
    // Makes a titled box, adds it to the column and remembers its key, so that Initialise can
    // title it later. Controls of the group take the static box as their parent, not the dialog.
    const auto group = [&](E_MESSAGE_KEY key) {
        auto *sizer = new wxStaticBoxSizer(wxVERTICAL, this, wxEmptyString);
        m_groups.emplace_back(sizer->GetStaticBox(), key);
        top->Add(sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kGap * 2);
        return sizer;
    };

    wxStaticBoxSizer *edit = group(STR_CF_EDIT_GP);
    wxWindow *editBox = edit->GetStaticBox();
    auto *fontRow = new wxBoxSizer(wxHORIZONTAL);
    m_face = new wxStaticText(editBox, ID_CONFIG_FACE, wxEmptyString, wxDefaultPosition,
                              wxSize(200, -1), wxST_NO_AUTORESIZE);
    m_size = new wxStaticText(editBox, ID_CONFIG_SIZE, wxEmptyString, wxDefaultPosition,
                              wxSize(40, -1), wxST_NO_AUTORESIZE);
    m_fontButton = new wxButton(editBox, ID_CONFIG_FONT, wxEmptyString);
    fontRow->Add(m_face, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, kGap);
    fontRow->Add(m_size, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kGap);
    fontRow->Add(m_fontButton, 0, wxALIGN_CENTER_VERTICAL);
    edit->Add(fontRow, 0, wxEXPAND | wxALL, kGap);
    m_wrap = new wxCheckBox(editBox, ID_CONFIG_WRAP, wxEmptyString);
    edit->Add(m_wrap, 0, wxALL, kGap);

    wxStaticBoxSizer *skin = group(STR_CF_SKIN_GP);
    m_skinBox = new wxComboBox(skin->GetStaticBox(), ID_CONFIG_SKIN, wxEmptyString,
                               wxDefaultPosition, wxSize(260, -1), 0, nullptr, wxCB_DROPDOWN);
    m_skinNote = new wxStaticText(skin->GetStaticBox(), ID_CONFIG_SKIN_NOTE, wxEmptyString);
    skin->Add(m_skinBox, 0, wxEXPAND | wxALL, kGap);
    skin->Add(m_skinNote, 0, wxALL, kGap);

    wxStaticBoxSizer *qorv = group(STR_CF_QORV_GP);
    m_convert = new wxCheckBox(qorv->GetStaticBox(), ID_CONFIG_CONVERT, wxEmptyString);
    qorv->Add(m_convert, 0, wxALL, kGap);

    wxStaticBoxSizer *bom = group(STR_CF_BOM_GP);
    // wxRB_GROUP starts a new radio group; the next button has no such flag and joins it, which
    // makes the two exclude each other.
    m_noDefault = new wxRadioButton(bom->GetStaticBox(), ID_CONFIG_NO_DEFAULT, wxEmptyString,
                                    wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_allData = new wxRadioButton(bom->GetStaticBox(), ID_CONFIG_ALL_DATA, wxEmptyString);
    bom->Add(m_noDefault, 0, wxALL, kGap);
    bom->Add(m_allData, 0, wxLEFT | wxRIGHT | wxBOTTOM, kGap);

    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    m_ok = new wxButton(this, wxID_OK, wxEmptyString);
    m_cancel = new wxButton(this, wxID_CANCEL, wxEmptyString);
    m_ok->SetDefault();
    buttons->Add(m_ok, 0, wxRIGHT, kGap);
    buttons->Add(m_cancel, 0);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, kGap * 2);
    SetSizer(top);

    m_fontButton->Bind(wxEVT_BUTTON, &CConfigDlg::OnFont, this);
    Bind(wxEVT_BUTTON, &CConfigDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CConfigDlg::OnCancel, this, wxID_CANCEL);
}

// For example, "skin\Blue" gives the name "Blue". A path without a separator is the name itself,
// and one that ends in a separator gives an empty name.
void CConfigDlg::SetSkinPath(const std::wstring &path) {
    m_skinPath = path;
    const std::size_t cut = path.find_last_of(L"\\/");
    m_skinName = cut == std::wstring::npos ? path : path.substr(cut + 1);
}

int CConfigDlg::ShowModal() {
    Initialise();
    return wxDialog::ShowModal();
}

// Has to run before each showing: it overwrites whatever an earlier, cancelled run left in the
// controls. The texts go in before the size is worked out.
void CConfigDlg::Initialise() {
    SetTitle(Text(STR_CF_TITLE));
    for (const auto &entry : m_groups)
        entry.first->SetLabel(Text(static_cast<E_MESSAGE_KEY>(entry.second)));
    m_fontButton->SetLabel(Text(STR_CF_FONT_BT));
    m_wrap->SetLabel(Text(STR_CF_EDIT_CH));
    m_skinNote->SetLabel(Text(STR_CF_SKIN_LB));
    m_convert->SetLabel(Text(STR_CF_QORV_CH));
    m_noDefault->SetLabel(Text(STR_CF_BOM_RD_NO_DEF));
    m_allData->SetLabel(Text(STR_CF_BOM_RD_ALL_DATA));
    m_ok->SetLabel(Text(STR_BT_OK));
    m_cancel->SetLabel(Text(STR_BT_CANCEL));

    // Twips become whole points by integer division: 240 / 20 shows 12, and 250 / 20 also shows
    // 12.
    ShowFont(m_working.face, m_working.heightTwips / kTwipsPerPoint);
    m_wrap->SetValue(wordWrap != 0);
    m_convert->SetValue(convert != 0);
    // Any value other than 1 selects the first radio button.
    if (archiveOutput == 1)
        m_allData->SetValue(true);
    else
        m_noDefault->SetValue(true);
    FillSkinBox();

    // The minimum size comes from the labels and the filled skin box, so this must follow them.
    GetSizer()->SetSizeHints(this);
    Layout();
    CentreOnParent();
    m_fontButton->SetFocus();
}

void CConfigDlg::ShowFont(const std::wstring &face, int points) {
    m_face->SetLabel(face);
    m_size->SetLabel(wxString::Format("%d", points));
}

// Both lists are emptied and refilled together. A folder is appended to both or to neither, which
// keeps index i of the box equal to index i of m_skinFolders. If the root is not found or cannot
// be listed, both stay empty.
void CConfigDlg::FillSkinBox() {
    m_skinBox->Clear();
    m_skinFolders.clear();
    // "skin" is found whatever its case on disk ("Skin" as shipped).
    const std::string root = fs::SystemPath(SkinTable::GetInstance().Folder() + L"/skin");
    std::vector<std::string> names; // sorted
    if (!root.empty() && fs::ListEntries(root, names)) {
        for (const std::string &name : names) {
            const std::string folder = root + "/" + name;
            if (!fs::IsFolder(folder) ||
                !fs::IsRegularFile(fs::SystemPath(Wide(folder) + L"/skin.def")))
                continue;
            m_skinBox->Append(wxString::FromUTF8(name));
            m_skinFolders.push_back(L"skin\\" + Wide(name));
        }
    }
    // The current name is shown even when no folder in the list bears it.
    m_skinBox->SetValue(m_skinName);
}

// The font chooser works in tenths of a point, half a twip count: 240 twips become 120 tenths and
// 12 points, and 120 * 2 brings back 240. If the chooser is cancelled, nothing changes.
void CConfigDlg::OnFont(wxCommandEvent &) {
    qorv::FontChoice font;
    font.face = m_working.face;
    font.pointTenths = m_working.heightTwips / 2;
    font.pointSize = font.pointTenths / 10;
    font.bold = m_working.bold;
    font.italic = m_working.italic;
    if (!qorv::QorvDialogs::Get().ChooseFont(std::wstring(), font))
        return;
    // The finer value wins when it is set; otherwise whole points are scaled, so 12 gives 120.
    const int tenths = font.pointTenths > 0 ? font.pointTenths : font.pointSize * 10;
    ShowFont(font.face, tenths / 10);
    m_working.face = font.face.substr(0, kFaceLimit);
    m_working.heightTwips = tenths * 2;
    m_working.bold = font.bold;
    m_working.italic = font.italic;
}

// The members are written before EndModal, so the owner can read them as soon as ShowModal
// returns.
void CConfigDlg::OnOk(wxCommandEvent &) {
    m_committed = m_working;
    wordWrap = m_wrap->GetValue() ? 1 : 0;
    // Only an entry picked from the list changes the skin; a typed name does not.
    const int selected = m_skinBox->GetSelection();
    // wxNOT_FOUND is negative, so it is ruled out before the cast to an unsigned index. Without a
    // selection, both the skin name and path keep their values.
    if (selected != wxNOT_FOUND && static_cast<std::size_t>(selected) < m_skinFolders.size()) {
        m_skinName = m_skinBox->GetString(static_cast<unsigned int>(selected)).ToStdWstring();
        m_skinPath = m_skinFolders[static_cast<std::size_t>(selected)];
    }
    convert = m_convert->GetValue() ? 1 : 0;
    archiveOutput = m_allData->GetValue() && !m_noDefault->GetValue() ? 1 : 0;
    if (archiveOutput == 0)
        m_noDefault->SetValue(true);
    EndModal(wxID_OK);
}

// The flags and skin need no undoing, since the controls have not been copied to them yet.
void CConfigDlg::OnCancel(wxCommandEvent &) {
    m_working = m_committed;
    EndModal(wxID_CANCEL);
}

} // namespace qorvpl
