#pragma once
// The encoding's progress: a tool window on top, titled "Encoding..." in every language, with
// one bar (id 1019) from 0 to the number of steps, centred on the capture's owner.
#include <cstdint>

#include <wx/dialog.h>
#include <wx/frame.h>

class wxGauge;

namespace qorvpl {

class ProgressDlg : public wxDialog {
public:
    ProgressDlg(wxWindow *owner, std::uintptr_t centredOn, int steps);

    //! One step further, never past the end.
    void Step();
    int Value() const;
    int Range() const;

private:
    wxGauge *m_gauge;
};

} // namespace qorvpl
