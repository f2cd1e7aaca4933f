/*
 * Shows one skin picture: loading it moves and sizes the window to the entry's place, and painting
 * draws it from the window's corner.
 */
#include "qorvpl/ui/Title.h"

#include "qorvpl/core/Exception.h"

namespace qorvpl {

CTitle::CTitle(wxWindow *parent, wxWindowID id)
    : SkinWindow(parent, id, wxPoint(0, 0), wxSize(12, 12)) {}

void CTitle::LoadSkinImage(SkinImage &entry) {
    wxImage image;
    if (!LoadSkinPicture(entry.image, image))
        throw Exception(L"Title", __LINE__, L"It failed in loading [%s].", {entry.image});
    // Reached only after a good load, so a failure keeps the old picture.
    m_image = image;
    entry.width = image.GetWidth();
    entry.height = image.GetHeight();
    SetSize(entry.x, entry.y, entry.width, entry.height);
    Refresh(false);
}

void CTitle::PaintOn(wxImage &canvas) {
    if (m_image.IsOk())
        DrawKeyed(canvas, m_image, 0, 0);
}

} // namespace qorvpl
