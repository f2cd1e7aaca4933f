/*
 * Shows the capture panel and hands the user's choice to a receiver. Each showing sets the
 * receiver and texts, sizes the buttons, places the panel and only then makes it visible. Button
 * presses and close requests both end in one method that calls the receiver. While shown, the
 * panel listens to its owner's configure events and raises itself after them; hiding or destroying
 * it ends the listening.
 */
#include "frontend/ui/CapturingDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

#include "frontend/ui/OwnerPlacement.h"

namespace qorvpl {

namespace {

// The two ids are also the values the receiver gets.
const int kSave = 1;
const int kCancel = 2;
// Out of 255, so about 75 percent opaque.
const unsigned char kAlpha = 192;
const int kButtonWidth = 190; // pixels: room for the longest label

//! Every restack of a top-level window reaches it as a configure event (the X server's
//! ConfigureNotify), whoever made it.
gboolean OnOwnerConfigured(GtkWidget *, GdkEvent *, gpointer panel) {
    static_cast<CapturingDlg *>(panel)->RaiseAgain();
    return FALSE; // the owner handles its event as ever
}

//! The usable area of the display that shows `r`'s centre.
wxRect ScreenOf(const wxRect &r) {
    // A centre that lies on no display falls back to display 0.
    const int display = wxDisplay::GetFromPoint(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

} // namespace

CapturingDlg::CapturingDlg(wxWindow *owner)
    : wxDialog(owner, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW),
      m_owner(owner) {
    wxBoxSizer *row = new wxBoxSizer(wxHORIZONTAL);
    wxButton *save =
        new wxButton(this, kSave, wxString(), wxDefaultPosition, wxSize(kButtonWidth, -1));
    save->SetDefault();
    row->Add(save, 0, wxALL, 8);
    row->Add(new wxButton(this, kCancel, wxString(), wxDefaultPosition, wxSize(kButtonWidth, -1)),
             0, wxTOP | wxBOTTOM | wxRIGHT, 8);
    SetSizer(row);
    // Escape then acts as a press of the second button and takes the same path.
    SetEscapeId(kCancel);
    Bind(wxEVT_BUTTON, &CapturingDlg::OnButton, this);
    Bind(wxEVT_CLOSE_WINDOW, &CapturingDlg::OnClose, this);
}

CapturingDlg::~CapturingDlg() {
    // The signal handler holds a bare pointer to this panel, so it must be gone before the panel
    // is.
    WatchOwner(false);
}

bool CapturingDlg::Show(bool show) {
    WatchOwner(show);
    return wxDialog::Show(show);
}

void CapturingDlg::WatchOwner(bool watch) {
    GtkWidget *owner = m_owner != nullptr ? m_owner->GetHandle() : nullptr;
    // The stored id keeps a repeated showing from connecting a second handler; GLib's handler ids
    // are never 0.
    if (watch && m_ownerHandler == 0 && owner != nullptr) {
        m_ownerHandler =
            g_signal_connect(owner, "configure-event", G_CALLBACK(OnOwnerConfigured), this);
    } else if (!watch && m_ownerHandler != 0) {
        if (owner != nullptr)
            g_signal_handler_disconnect(owner, m_ownerHandler);
        m_ownerHandler = 0;
    }
}

void CapturingDlg::RaiseAgain() {
    GtkWidget *widget = GetHandle();
    GdkWindow *window = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    // An event can arrive while the panel is hidden or has no GDK window yet; nothing is raised
    // then.
    if (IsShown() && window != nullptr)
        gdk_window_raise(window);
}

void CapturingDlg::ShowFor(const qorv::CapturingTexts &texts, std::uintptr_t picture,
                           std::function<void(int)> onChoice) {
    m_onChoice = std::move(onChoice);
    SetTitle(texts.caption);
    FindWindow(kSave)->SetLabel(texts.saveText);
    FindWindow(kCancel)->SetLabel(texts.cancelText);
    // Both buttons as wide as the longer label needs.
    int width = kButtonWidth;
    for (int id : {kSave, kCancel}) {
        wxWindow *button = FindWindow(id);
        button->SetMinSize(wxDefaultSize);
        // The best size is cached, so it is dropped to measure the new label. Labels needing 150
        // and 230 pixels make both buttons 230 wide; 150 and 170 leave both at 190.
        button->InvalidateBestSize();
        width = std::max(width, button->GetBestSize().x);
    }
    for (int id : {kSave, kCancel})
        FindWindow(id)->SetMinSize(wxSize(width, -1));
    // Must come before the placement, which uses the panel's final size.
    Fit();
    wxRect pictureRect;
    if (ScreenRectOfWindow(picture, pictureRect)) {
        // Without an owner the picture's own rectangle stands in for the main window's.
        const wxRect main = m_owner != nullptr ? m_owner->GetScreenRect() : pictureRect;
        Move(BesidePicture(pictureRect, main, ScreenOf(pictureRect), GetSize()));
    } else {
        Move(CentredOn(OwnerRectOrScreen(0), GetSize()));
    }
    Show();
    Raise();
    // Without a compositor the panel stays opaque.
    if (CanSetTransparent())
        SetTransparent(kAlpha);
}

void CapturingDlg::OnButton(wxCommandEvent &event) {
    Choose(event.GetId() == kSave ? kSave : kCancel);
}

void CapturingDlg::OnClose(wxCloseEvent &event) {
    // Vetoed so that the panel outlives the request and can be shown again; the receiver decides
    // what happens to it. A close that cannot be vetoed still reports the cancel choice.
    if (event.CanVeto())
        event.Veto();
    Choose(kCancel);
}

void CapturingDlg::Choose(int choice) {
    // A copy: the receiver may hide or close this panel.
    const std::function<void(int)> receiver = m_onChoice;
    // Empty once the receiver has been dropped, and the choice then goes nowhere.
    if (receiver)
        receiver(choice);
}

} // namespace qorvpl
