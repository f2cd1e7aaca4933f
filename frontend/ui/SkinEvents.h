#pragma once
// The notices the skinned sliders send to their parent window, synchronously as they happen.
// Each carries the slider's window id and, in GetInt(), its position.
#include <wx/event.h>

namespace qorvpl {

//! The user pressed the left button on the progress slider.
wxDECLARE_EVENT(QORV_EVT_PROGRESS_PRESSED, wxCommandEvent);
//! The user released the left button after pressing it on the progress slider.
wxDECLARE_EVENT(QORV_EVT_PROGRESS_RELEASED, wxCommandEvent);
//! The volume slider's position was set (by the user or the program), changed or not.
wxDECLARE_EVENT(QORV_EVT_VOLUME_SET, wxCommandEvent);

} // namespace qorvpl
