#pragma once
// The panel shown while a capture runs: a small tool window kept on top, without a close box,
// with the two ways to end the capture. Button 1 (stop and save) gives the choice 1, button 2,
// Escape or closing gives 2. Made once, then hidden and shown again.
#include <cstdint>
#include <functional>

#include <wx/dialog.h>
#include <wx/frame.h>

#include "QorvDialogs.h"

namespace qorvpl {

class CapturingDlg : public wxDialog {
public:
    explicit CapturingDlg(wxWindow *owner);

    //! Sets the texts and the receiver of the choice, centres the panel on the window `owner`
    //! (0: the screen) and shows it on top, about three quarters opaque where that is possible.
    void ShowFor(const qorv::CapturingTexts &texts, std::uintptr_t owner,
                 std::function<void(int)> onChoice);
    //! Forgets the receiver: a late press reaches nothing.
    void DropReceiver() { m_onChoice = nullptr; }

private:
    void OnButton(wxCommandEvent &event);
    void OnClose(wxCloseEvent &event);
    void Choose(int choice);

    std::function<void(int)> m_onChoice;
};

} // namespace qorvpl
