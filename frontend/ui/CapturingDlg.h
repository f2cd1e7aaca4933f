#pragma once
// The panel shown while a capture runs: a small tool window kept on top, without a close box,
// with the two ways to end the capture. Button 1 (stop and save) gives the choice 1, button 2,
// Escape or closing gives 2. Made once, then hidden and shown again. It belongs to the window
// that owns it (transient for it) and stays above it: whenever the owner is restacked, as by a
// raise, the shown panel is raised again, for an X server without a window manager too.
#include <cstdint>
#include <functional>

#include <wx/dialog.h>
#include <wx/frame.h>

#include "QorvDialogs.h"

namespace qorvpl {

class CapturingDlg : public wxDialog {
public:
    explicit CapturingDlg(wxWindow *owner);
    ~CapturingDlg() override;

    //! Sets the texts and the receiver of the choice, places the panel beside or below the
    //! X11 window `picture` and the owner that holds it, never over the picture (0 or a window
    //! that is gone: centred on the screen), and shows it on top, about three quarters opaque
    //! where that is possible.
    void ShowFor(const qorv::CapturingTexts &texts, std::uintptr_t picture,
                 std::function<void(int)> onChoice);
    //! Forgets the receiver: a late press reaches nothing.
    void DropReceiver() { m_onChoice = nullptr; }
    //! Shown, the panel watches its owner's restacking; hidden, it does not.
    bool Show(bool show = true) override;
    //! Puts the shown panel back on the top of the stack, without taking the focus.
    void RaiseAgain();

private:
    void OnButton(wxCommandEvent &event);
    void OnClose(wxCloseEvent &event);
    void Choose(int choice);
    void WatchOwner(bool watch);

    wxWindow *m_owner;
    unsigned long m_ownerHandler = 0; //!< the owner's configure-event handler; 0 without one

    std::function<void(int)> m_onChoice;
};

} // namespace qorvpl
