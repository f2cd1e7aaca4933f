#pragma once
// CSelectDlg: the list of FIL plug-ins that ask to appear in menus, each with a 100 x 75
// picture, its name and its caption; OK gives the chosen name, the description button shows
// the plug-in's description in a CIeDialog.
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "frontend/core/FilDescriptionRecord.h"

class wxButton;
class wxImage;
class wxImageList;
class wxListCtrl;

namespace qorvpl {

class CSelectDlg : public wxDialog {
public:
    explicit CSelectDlg(wxWindow *parent);
    ~CSelectDlg() override;

    //! The plug-ins to list (those with OnMenu 0 are left out), in order.
    void SetDescriptions(const std::vector<FilDescriptionRecord> &descriptions);
    //! Fills the list and lays the dialog out; done when the dialog starts.
    void Populate();

    //! The name picked with OK; empty after Cancel.
    const std::wstring &ChosenName() const { return m_chosen; }

    wxListCtrl *List() const { return m_list; }
    wxImageList *Pictures() const { return m_pictures; }
    wxButton *DescriptionButton() const { return m_description; }

    //! The description button's id.
    static constexpr int kDescriptionId = 1134;

private:
    //! The selected row, or -1 after telling the user to pick one.
    long SelectedRow();
    void OnOk(wxCommandEvent &event);
    void OnCancel(wxCommandEvent &event);
    void OnDescription(wxCommandEvent &event);

    std::vector<FilDescriptionRecord> m_descriptions;
    std::wstring m_chosen;
    wxListCtrl *m_list = nullptr;
    wxImageList *m_pictures = nullptr;
    wxButton *m_description = nullptr;
    wxButton *m_ok = nullptr;
    wxButton *m_cancel = nullptr;
};

} // namespace qorvpl
