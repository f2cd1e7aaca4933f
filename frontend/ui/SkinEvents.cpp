/*
 * Defines the three event types that the skinned sliders send their parent.
 */
#include "frontend/ui/SkinEvents.h"

namespace qorvpl {

wxDEFINE_EVENT(QORV_EVT_PROGRESS_PRESSED, wxCommandEvent);
wxDEFINE_EVENT(QORV_EVT_PROGRESS_RELEASED, wxCommandEvent);
wxDEFINE_EVENT(QORV_EVT_VOLUME_SET, wxCommandEvent);

} // namespace qorvpl
