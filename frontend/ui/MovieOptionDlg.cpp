/*
 * Builds the capture settings dialog from the table that CaptureSettingsForm supplies and carries
 * state between widgets and form. The constructor has the capture object fill the form first, then
 * creates widgets under the same ids, so widgets, form entries and events are matched by id. A
 * button press copies the widgets into the form, hands the command to the capture object and shows
 * the folders the form then holds; a nonzero answer ends the dialog. Radio groups need extra
 * bookkeeping, because the form can have no button checked where the toolkit shows one.
 */
#include "frontend/ui/MovieOptionDlg.h"

#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace qorvpl {

using qorv::CaptureControl;
using qorv::CaptureControlKind;
using qorv::CaptureSettingsForm;
using qorv::CToWMV;

namespace {

const int kGap = 4;
const int kFolderWidth = 360; // pixels: a folder field shows about 50 characters

std::vector<CaptureControl> Table() {
    std::size_t count = 0;
    const CaptureControl *controls = CaptureSettingsForm::Controls(count);
    return std::vector<CaptureControl>(controls, controls + count);
}

bool IsDialogButton(int id) {
    return id == qorv::IDC_CAPTURE_START || id == qorv::IDC_CAPTURE_CANCEL;
}

bool IsRadio(CaptureControlKind kind) {
    return kind == CaptureControlKind::Radio || kind == CaptureControlKind::RadioGroup;
}

} // namespace

MovieOptionDlg::MovieOptionDlg(wxWindow *owner, CToWMV &capture)
    : wxDialog(owner, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    m_form.window = reinterpret_cast<std::uintptr_t>(this);
    capture.InitSettingsForm(m_form);
    SetTitle(m_form.Text(qorv::IDC_CAPTURE_DIALOG));

    const std::vector<CaptureControl> table = Table();
    // A RadioGroup entry opens a group and the Radio entries after it join it, so the table must
    // list them in that order. A group starts in m_groupsWithout and leaves it at a checked
    // button: entries 10 (RadioGroup), 11 and 12 with 11 checked map to group 10, which is then
    // erased.
    int group = 0;
    for (const CaptureControl &control : table) {
        if (control.kind == CaptureControlKind::RadioGroup) {
            group = control.id;
            m_groupsWithout.insert(group);
        }
        if (IsRadio(control.kind)) {
            m_groupOf[control.id] = group;
            if (m_form.IsChecked(control.id))
                m_groupsWithout.erase(group);
        }
    }

    wxBoxSizer *top = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer *boxes = new wxBoxSizer(wxHORIZONTAL);
    // Three columns filled in table order, so every three top-level controls that are neither
    // boxes nor dialog buttons form one row; the middle column takes spare width.
    wxFlexGridSizer *folders = new wxFlexGridSizer(3, kGap * 2, kGap * 2);
    folders->AddGrowableCol(1);
    wxBoxSizer *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    for (const CaptureControl &control : table) {
        if (control.box != 0)
            continue;
        if (control.kind == CaptureControlKind::GroupBox) {
            boxes->Add(MakeBox(this, control.id), 0, wxEXPAND | wxALL, kGap * 2);
        } else if (IsDialogButton(control.id)) {
            buttons->Add(MakeControl(this, control), 0, wxLEFT, kGap * 3);
        } else {
            const int flag = control.kind == CaptureControlKind::Folder
                                 ? static_cast<int>(wxEXPAND)
                                 : static_cast<int>(wxALIGN_CENTER_VERTICAL);
            folders->Add(MakeControl(this, control), 0, flag);
        }
    }
    top->Add(boxes, 0, wxALL, kGap);
    top->Add(folders, 0, wxEXPAND | wxLEFT | wxRIGHT, kGap * 3);
    top->Add(buttons, 0, wxEXPAND | wxALL, kGap * 3);
    SetSizerAndFit(top);

    // Escape acts as a press of this button and so goes through OnButton, unlike the close box.
    SetEscapeId(qorv::IDC_CAPTURE_CANCEL);
    Bind(wxEVT_BUTTON, &MovieOptionDlg::OnButton, this);
    Bind(wxEVT_RADIOBUTTON, &MovieOptionDlg::OnRadio, this);
    Bind(wxEVT_CLOSE_WINDOW, &MovieOptionDlg::OnClose, this);
    Centre();
}

wxWindow *MovieOptionDlg::MakeControl(wxWindow *parent, const CaptureControl &control) {
    const wxString text = m_form.Text(control.id);
    switch (control.kind) {
    case CaptureControlKind::Radio:
    case CaptureControlKind::RadioGroup: {
        wxRadioButton *radio =
            new wxRadioButton(parent, control.id, text, wxDefaultPosition, wxDefaultSize,
                              control.kind == CaptureControlKind::RadioGroup ? wxRB_GROUP : 0);
        // Only true is set: checking one button clears the rest of its group.
        if (m_form.IsChecked(control.id))
            radio->SetValue(true);
        return radio;
    }
    case CaptureControlKind::CheckBox: {
        wxCheckBox *box = new wxCheckBox(parent, control.id, text);
        box->SetValue(m_form.IsChecked(control.id));
        return box;
    }
    case CaptureControlKind::Label:
        return new wxStaticText(parent, control.id, text);
    case CaptureControlKind::Folder:
        return new wxTextCtrl(parent, control.id, text, wxDefaultPosition, wxSize(kFolderWidth, -1),
                              wxTE_READONLY);
    case CaptureControlKind::DefaultButton: {
        wxButton *button = new wxButton(parent, control.id, text);
        button->SetDefault();
        return button;
    }
    // Plain buttons leave the switch for the return below it. Group boxes are not expected here,
    // since both callers pass them to MakeBox.
    case CaptureControlKind::Button:
    case CaptureControlKind::GroupBox:
        break;
    }
    return new wxButton(parent, control.id, text);
}

// Calls itself for boxes within the box, with the static box as parent of what it holds. The
// nesting in the table must not form a cycle, or the recursion would not end.
wxSizer *MovieOptionDlg::MakeBox(wxWindow *parent, int box) {
    wxStaticBoxSizer *sizer =
        new wxStaticBoxSizer(new wxStaticBox(parent, box, m_form.Text(box)), wxVERTICAL);
    wxStaticBox *frame = sizer->GetStaticBox();
    // Inner boxes side by side, the other controls below one another.
    wxBoxSizer *row = nullptr;
    for (const CaptureControl &control : Table()) {
        if (control.box != box)
            continue;
        if (control.kind == CaptureControlKind::GroupBox) {
            // The row is made at the first inner box and keeps that place; later inner boxes join
            // it even when other controls stand between them.
            if (row == nullptr) {
                row = new wxBoxSizer(wxHORIZONTAL);
                sizer->Add(row, 0, wxEXPAND);
            }
            row->Add(MakeBox(frame, control.id), 1, wxEXPAND | wxALL, kGap);
        } else {
            sizer->Add(MakeControl(frame, control), 0, wxALL, kGap * 2);
        }
    }
    return sizer;
}

void MovieOptionDlg::ReadControls() {
    for (const CaptureControl &control : Table()) {
        wxWindow *window = FindWindow(control.id);
        if (IsRadio(control.kind)) {
            // GTK always checks a button of a group; one the user never clicked in keeps the
            // form's "none".
            const int group = m_groupOf[control.id];
            const bool untouched =
                m_groupsWithout.count(group) != 0 && m_touchedGroups.count(group) == 0;
            auto *radio = dynamic_cast<wxRadioButton *>(window);
            m_form.SetChecked(control.id, !untouched && radio != nullptr && radio->GetValue());
        } else if (control.kind == CaptureControlKind::CheckBox) {
            auto *box = dynamic_cast<wxCheckBox *>(window);
            m_form.SetChecked(control.id, box != nullptr && box->GetValue());
        } else if (control.kind == CaptureControlKind::Folder) {
            if (auto *field = dynamic_cast<wxTextCtrl *>(window))
                m_form.SetText(control.id, field->GetValue().ToStdWstring());
        }
    }
}

void MovieOptionDlg::ShowFolders() {
    // ChangeValue sends no text event, and a field that already shows the text is left alone.
    for (int id : {qorv::IDC_WORK_FOLDER, qorv::IDC_OUTPUT_FOLDER}) {
        if (auto *field = dynamic_cast<wxTextCtrl *>(FindWindow(id)))
            if (field->GetValue().ToStdWstring() != m_form.Text(id))
                field->ChangeValue(m_form.Text(id));
    }
}

// The order matters: the form must hold the user's choices before the command runs, and the folder
// fields are refreshed from what it holds afterwards. An answer of zero keeps the dialog open.
void MovieOptionDlg::OnButton(wxCommandEvent &event) {
    ReadControls();
    const int end = m_form.object->SettingsFormCommand(m_form, event.GetId());
    ShowFolders();
    if (end != 0 && IsModal())
        EndModal(end);
}

void MovieOptionDlg::OnRadio(wxCommandEvent &event) {
    const auto found = m_groupOf.find(event.GetId());
    if (found != m_groupOf.end())
        m_touchedGroups.insert(found->second);
}

// Ends with the Cancel id directly, without reading the controls or passing a command to the
// form's object.
void MovieOptionDlg::OnClose(wxCloseEvent &) {
    if (IsModal())
        EndModal(qorv::IDC_CAPTURE_CANCEL);
}

} // namespace qorvpl
