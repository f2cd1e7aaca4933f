#pragma once
// The capture settings dialog: the capture object's form shown with wxWidgets controls under
// the form's ids, video and audio groups side by side, the two folder rows and Start/Cancel.
// ShowModal answers 1 (Start, the settings taken) or 2 (Cancel, Escape or the close box).
#include <map>
#include <set>

#include <wx/dialog.h>

#include "capture/CToWMV.h"

class wxSizer;

namespace qorvpl {

class MovieOptionDlg : public wxDialog {
public:
    MovieOptionDlg(wxWindow *owner, qorv::CToWMV &capture);

private:
    wxSizer *MakeBox(wxWindow *parent, int box);
    wxWindow *MakeControl(wxWindow *parent, const qorv::CaptureControl &control);
    void OnButton(wxCommandEvent &event);
    void OnRadio(wxCommandEvent &event);
    void OnClose(wxCloseEvent &event);
    //! The controls' state into the form, and the folder fields back from it.
    void ReadControls();
    void ShowFolders();

    qorv::CaptureSettingsForm m_form;
    std::map<int, int> m_groupOf;  // radio button -> first button of its group
    std::set<int> m_groupsWithout; // groups the form had none checked in
    std::set<int> m_touchedGroups; // groups the user clicked in
};

} // namespace qorvpl
