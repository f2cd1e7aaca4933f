/*
 * Loads skin pictures and paints windows that look transparent by drawing what lies beneath them.
 * On a paint event Compose builds a canvas from Backdrop, lets the subclass draw on it through
 * PaintOn, and the result goes on screen in one piece. SkinPicture is a simple subclass: it takes
 * its size from its picture and draws it with DrawKeyed. Pixels are handled as packed RGB, three
 * bytes each, without alpha.
 */
#include "frontend/ui/SkinWindow.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/log.h>

#include "platform/PathLayer.h"
#include "frontend/core/Exception.h"

namespace qorvpl {

bool LoadSkinPicture(const std::wstring &path, wxImage &image) {
    if (path.empty())
        return false;
    // A static initialiser runs once, at the first non-empty path, so later loads do not register
    // the handlers again.
    static const bool handlers = [] {
        wxInitAllImageHandlers();
        return true;
    }();
    (void)handlers;
    const std::string system = qorv::platform::SystemPath(path);
    if (system.empty() || !wxFileExists(wxString::FromUTF8(system)))
        return false;
    wxLogNull quiet; // a broken file is our caller's error to report, not a log box
    wxImage loaded;
    if (!loaded.LoadFile(wxString::FromUTF8(system)) || !loaded.IsOk())
        return false;
    // Transparency comes from the blue key alone, and the drawing code copies only RGB.
    if (loaded.HasAlpha())
        loaded.ClearAlpha();
    image = loaded;
    return true;
}

// Parts of the picture outside the target are skipped, so x and y may be negative. Both images
// must be valid, since their data is used directly.
void DrawKeyed(wxImage &target, const wxImage &picture, int x, int y) {
    const int tw = target.GetWidth(), th = target.GetHeight();
    const int pw = picture.GetWidth(), ph = picture.GetHeight();
    const unsigned char *src = picture.GetData();
    unsigned char *dst = target.GetData();
    for (int row = 0; row < ph; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= th)
            continue;
        for (int col = 0; col < pw; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= tw)
                continue;
            const unsigned char *s = src + 3 * (row * pw + col);
            if (s[0] == 0 && s[1] == 0 && s[2] == 255)
                continue;
            unsigned char *d = dst + 3 * (ty * tw + tx);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

SkinWindow::SkinWindow(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size,
                       long style)
    : wxControl() {
    // The empty base constructor lets the style be set before Create makes the window. With it no
    // background is erased, so OnPaint has to cover every pixel.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style | wxBORDER_NONE);
    Bind(wxEVT_PAINT, &SkinWindow::OnPaint, this);
}

void SkinWindow::SetBackdrop(const wxImage &parentBackground) {
    m_parentBackground = parentBackground;
    Refresh(false);
}

wxImage SkinWindow::Backdrop() const {
    const wxSize size = GetSize();
    // At least 1 by 1, as a wxImage cannot have a zero side.
    const int w = std::max(1, size.x), h = std::max(1, size.y);
    wxImage slice(w, h, false);
    const wxColour fill = GetParent() ? GetParent()->GetBackgroundColour() : *wxWHITE;
    slice.SetRGB(wxRect(0, 0, w, h), fill.Red(), fill.Green(), fill.Blue());
    if (m_parentBackground.IsOk()) {
        const wxPoint at = GetPosition();
        // Copy the overlapping part row by row; outside the image stays the fill colour.
        const int bw = m_parentBackground.GetWidth(), bh = m_parentBackground.GetHeight();
        const unsigned char *src = m_parentBackground.GetData();
        unsigned char *dst = slice.GetData();
        for (int row = 0; row < h; ++row) {
            // With the window at (100, 50), its pixel (3, 2) comes from (103, 52) of the
            // background.
            const int by = at.y + row;
            if (by < 0 || by >= bh)
                continue;
            for (int col = 0; col < w; ++col) {
                const int bx = at.x + col;
                if (bx < 0 || bx >= bw)
                    continue;
                const unsigned char *s = src + 3 * (by * bw + bx);
                unsigned char *d = dst + 3 * (row * w + col);
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
    }
    return slice;
}

wxImage SkinWindow::Compose() {
    wxImage canvas = Backdrop();
    PaintOn(canvas);
    return canvas;
}

void SkinWindow::OnPaint(wxPaintEvent &) {
    wxPaintDC dc(this);
    dc.DrawBitmap(wxBitmap(Compose(), 24), 0, 0, false);
}

SkinPicture::SkinPicture(wxWindow *parent, wxWindowID id, const wchar_t *source)
    : SkinWindow(parent, id, wxPoint(0, 0), wxSize(12, 12)), m_source(source) {}

void SkinPicture::LoadSkinImage(SkinImage &entry) {
    wxImage image;
    // On failure the entry and the current picture stay as they were.
    if (!LoadSkinPicture(entry.image, image))
        throw Exception(m_source, __LINE__, L"It failed in loading [%s].", {entry.image});
    SetSkinImage(entry, image);
}

void SkinPicture::SetSkinImage(SkinImage &entry, const wxImage &image) {
    m_image = image;
    // The size goes into the entry for callers that lay out from it, as the sliders do.
    entry.width = image.GetWidth();
    entry.height = image.GetHeight();
    SetSize(entry.x, entry.y, entry.width, entry.height);
    Refresh(false);
}

void SkinPicture::PaintOn(wxImage &canvas) {
    if (m_image.IsOk())
        DrawKeyed(canvas, m_image, 0, 0);
}

} // namespace qorvpl
