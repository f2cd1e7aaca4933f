#pragma once
// CPlaySkin: the start overlay, a play sign over the render area. It is a native window above
// the render frame (so above the engine's own window inside it), shaped to the picture's
// non-blue pixels stretched nearest-neighbour to its size; a click starts playback.
#include "frontend/core/SkinImage.h"

#include <wx/image.h>
#include <wx/window.h>

namespace vynplayerax {

class CPlayerDlg;

//! A picture's place and its resource number.
struct ResourceSkinImage {
    qorvpl::SkinImage image; //!< width, height, x, y; the name stays empty
    unsigned int resourceId = 0;
};

class CPlaySkin : public wxWindow {
public:
    CPlaySkin(CPlayerDlg *owner, wxWindow *parent);

    //! Loads the record's picture and places the overlay at the record's rectangle, above its
    //! siblings. Throws qorvpl::Exception "リソースの読み込みに失敗しました。" when the picture is
    //! missing or does not decode.
    int LoadImage(const ResourceSkinImage &record);
    //! Moves and sizes the overlay (sizes held within 1..8192) and shapes it again.
    void Place(int x, int y, int width, int height);

private:
    void OnPaint(wxPaintEvent &event);
    void OnLButtonDown(wxMouseEvent &event);
    void OnSize(wxSizeEvent &event);
    //! Cuts the window to the non-blue pixels of the picture stretched to the client size.
    void Reshape();

    CPlayerDlg *m_owner;
    wxImage m_image;
};

} // namespace vynplayerax
