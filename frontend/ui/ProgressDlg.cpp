/*
 * Shows a gauge that is advanced one step at a time. The constructor sizes the window round the
 * bar and then places it; Step, Value and Range work on the gauge alone, which holds the progress.
 */
#include "frontend/ui/ProgressDlg.h"

#include <algorithm>

#include <wx/gauge.h>
#include <wx/sizer.h>

#include "capture/CaptureSettingsForm.h"
#include "frontend/ui/OwnerPlacement.h"

namespace qorvpl {

namespace {

const int kBarWidth = 360; // pixels

} // namespace

ProgressDlg::ProgressDlg(wxWindow *owner, std::uintptr_t centredOn, int steps)
    : wxDialog(owner, wxID_ANY, qorv::CaptureSettingsForm::EncodingTitle(), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW) {
    // A bar needs a range of at least one.
    m_gauge = new wxGauge(this, qorv::IDC_ENCODING_PROGRESS, std::max(steps, 1), wxDefaultPosition,
                          wxSize(kBarWidth, -1));
    wxBoxSizer *sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_gauge, 0, wxALL, 10);
    SetSizerAndFit(sizer);
    // After the fit, because centring needs the final size.
    Move(CentredOn(OwnerRectOrScreen(centredOn), GetSize()));
}

// With steps 0 the range is 1, so one call fills the bar.
void ProgressDlg::Step() {
    m_gauge->SetValue(std::min(m_gauge->GetValue() + 1, m_gauge->GetRange()));
}

int ProgressDlg::Value() const {
    return m_gauge->GetValue();
}

int ProgressDlg::Range() const {
    return m_gauge->GetRange();
}

} // namespace qorvpl
