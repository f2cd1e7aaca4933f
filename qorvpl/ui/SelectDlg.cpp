/*
 * Lets the user pick a plug-in from a list with pictures, names and captions. SetDescriptions must
 * come before the dialog is shown, because the init event fills the list from the stored records.
 * List rows and m_descriptions share their indexes, which is how OnOk and OnDescription get from
 * the selected row to its record. OnOk keeps the record's name as the result, while OnCancel
 * empties it.
 */
#include "qorvpl/ui/SelectDlg.h"

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "platform/ProgramFolder.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "qorvpl/ui/IeDialog.h"
#include "frontend/ui/SkinWindow.h"

namespace qorvpl {

namespace {

constexpr int kListId = 1023;
constexpr int kPictureWidth = 100;
constexpr int kPictureHeight = 75;

wxString Text(E_MESSAGE_KEY key) { return wxString(CMessageTable::GetInstance().Text(key)); }

// A picture at exactly 100 x 75, 24-bit.
wxImage Fitted(const wxImage &image) {
    if (image.GetWidth() == kPictureWidth && image.GetHeight() == kPictureHeight)
        return image;
    return image.Scale(kPictureWidth, kPictureHeight, wxIMAGE_QUALITY_HIGH);
}

} // namespace

CSelectDlg::CSelectDlg(wxWindow *parent)
    : wxDialog(parent, wxID_ANY, Text(STR_SEL_TITLE), wxDefaultPosition, wxSize(455, 500)) {
    m_list = new wxListCtrl(this, kListId, wxPoint(10, 10), wxSize(428, 415),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    m_description = new wxButton(this, kDescriptionId, Text(STR_SEL_INFO_BT));
    m_ok = new wxButton(this, wxID_OK, Text(STR_BT_OK));
    m_cancel = new wxButton(this, wxID_CANCEL, Text(STR_BT_CANCEL));
    Bind(wxEVT_BUTTON, &CSelectDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CSelectDlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &CSelectDlg::OnDescription, this, kDescriptionId);
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent &event) {
        Populate();
        event.Skip();
    });
}

// SetImageList, unlike AssignImageList, leaves the image list with this class, so it is deleted
// here and before each rebuild.
CSelectDlg::~CSelectDlg() { delete m_pictures; }

void CSelectDlg::SetDescriptions(const std::vector<FilDescriptionRecord> &descriptions) {
    m_descriptions.clear();
    // Records with OnMenu 0 are dropped, so rows count the kept ones: with OnMenu values 1, 0, 1
    // the third record becomes row 1.
    for (const FilDescriptionRecord &record : descriptions)
        if (record.OnMenu != 0)
            m_descriptions.push_back(record);
}

// Starts by clearing the list, so filling it again does not double the rows or columns.
void CSelectDlg::Populate() {
    m_list->ClearAll();
    m_list->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, 110);
    m_list->InsertColumn(1, Text(STR_SEL_NAME_LB), wxLIST_FORMAT_LEFT, 90);
    m_list->InsertColumn(2, Text(STR_SEL_CAPTION_LB), wxLIST_FORMAT_LEFT, 200);

    // The program never changes its current folder: the default picture is read beside it.
    wxImage fallback;
    const bool haveFallback = LoadSkinPicture(
        wxString::FromUTF8(qorv::platform::ProgramFolder::Path() + "/default.jpg").ToStdWstring(),
        fallback);
    // The image list takes pictures of one size, so the default is scaled once here and each icon
    // before it is added.
    if (haveFallback)
        fallback = Fitted(fallback);
    delete m_pictures;
    m_pictures = new wxImageList(kPictureWidth, kPictureHeight, false);
    std::vector<int> indexes;
    for (const FilDescriptionRecord &record : m_descriptions) {
        wxImage picture;
        int index = -1;
        // An empty icon name is skipped, as the path would then name the folder itself.
        if (!record.icon.empty() && LoadSkinPicture(record.folder + L"/" + record.icon, picture))
            index = m_pictures->Add(wxBitmap(Fitted(picture), 24));
        // Covers both a missing icon and one that fails to load; without a default picture the
        // index stays -1 and the row has no image.
        if (index < 0 && haveFallback)
            index = m_pictures->Add(wxBitmap(fallback, 24));
        indexes.push_back(index);
    }
    m_list->SetImageList(m_pictures, wxIMAGE_LIST_SMALL);
    for (std::size_t row = 0; row < m_descriptions.size(); ++row) {
        const long item = m_list->InsertItem(static_cast<long>(row), wxEmptyString, indexes[row]);
        // Stopping at a failed insertion keeps row numbers equal to record indexes, since a later
        // row would otherwise move up by one.
        if (item < 0)
            break;
        m_list->SetItem(item, 1, wxString(m_descriptions[row].name));
        m_list->SetItem(item, 2, wxString(m_descriptions[row].caption));
    }

    SetSize(455, 500);
    m_list->SetSize(10, 10, 428, 415);
    m_description->Move(85, 435);
    m_ok->Move(185, 435);
    m_cancel->Move(285, 435);
}

// With nothing usable selected this tells the user itself and returns -1, so the callers just
// return and the dialog stays open.
long CSelectDlg::SelectedRow() {
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || row >= static_cast<long>(m_descriptions.size())) {
        ShowInformationMessage(CMessageTable::GetInstance().Text(STR_INFO_FIL_SEL));
        return -1;
    }
    return row;
}

void CSelectDlg::OnOk(wxCommandEvent &) {
    const long row = SelectedRow();
    if (row < 0)
        return;
    m_chosen = m_descriptions[static_cast<std::size_t>(row)].name;
    EndModal(wxID_OK);
}

void CSelectDlg::OnCancel(wxCommandEvent &) {
    // Clearing drops a name left from an earlier OK.
    m_chosen.clear();
    EndModal(wxID_CANCEL);
}

void CSelectDlg::OnDescription(wxCommandEvent &) {
    const long row = SelectedRow();
    if (row < 0)
        return;
    const FilDescriptionRecord &record = m_descriptions[static_cast<std::size_t>(row)];
    CIeDialog dialog(this);
    // The 0 marks the description as HTML text, not a URL. The dialog lives on the stack, so its
    // content is set before the modal loop, which returns when it is closed.
    dialog.SetContent(record.name, 0, record.description);
    dialog.ShowModal();
}

} // namespace qorvpl
