/*
 * Shows one of two pictures according to a flag; loading also sizes and places the window from the
 * skin entry, and SetMode merely flips the flag and repaints.
 */
#include "qorvpl/ui/Mode.h"

#include "frontend/core/Exception.h"

namespace qorvpl {

CMode::CMode(wxWindow *parent, wxWindowID id)
    : SkinWindow(parent, id, wxPoint(0, 0), wxSize(12, 12)) {}

// Both pictures are read into locals first, so an exception leaves the current images and the
// entry's size as they were.
void CMode::LoadSkinImages(SkinImage &entry) {
    wxImage first, second;
    if (!LoadSkinPicture(entry.image, first))
        throw Exception(L"Mode", __LINE__, L"It failed in loading [%s].", {entry.image});
    if (!LoadSkinPicture(entry.image2, second))
        throw Exception(L"Mode", __LINE__, L"It failed in loading [%s].", {entry.image2});
    m_first = first;
    m_second = second;
    entry.width = second.GetWidth();
    entry.height = second.GetHeight();
    SetSize(entry.x, entry.y, entry.width, entry.height);
    Refresh(false);
}

void CMode::SetMode(bool mode) {
    m_mode = mode;
    Refresh(false);
}

void CMode::PaintOn(wxImage &canvas) {
    const wxImage &shown = m_mode ? m_first : m_second;
    if (shown.IsOk())
        DrawKeyed(canvas, shown, 0, 0);
}

} // namespace qorvpl
