/*
 * Shows a picture as a clickable overlay whose window is cut to the picture's outline, with pure
 * blue pixels left out. LoadImage fetches the picture and Place sizes the window, after which
 * Reshape builds the outline from m_image. OnPaint then draws the same picture at the same scale.
 * Reshape and OnPaint must map window pixels to source pixels by the same rounding, or blue would
 * show along the edges. A left click is handed to the owner's OnPlay.
 */
#include "vynplayerax/PlaySkin.h"

#include "frontend/core/Exception.h"
#include "frontend/core/MessageTable.h"
#include "vynplayerax/PlayerDlg.h"
#include "vynplayerax/PngResource.h"

#include <algorithm>
#include <cstdint>

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/region.h>

namespace vynplayerax {

namespace {

bool IsKey(const unsigned char *rgb) {
    // The match is exact: a blue that is off by one in any channel counts as picture and stays
    // visible.
    return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 255;
}

// The first destination pixel whose nearest-neighbour source column is `column` or later.
int FirstPixelOf(int column, int sourceSize, int size) {
    // This is column * size / sourceSize rounded up. Column 1 of 3 stretched to 10 pixels gives
    // (10 + 2) / 3 = 4: pixel 4 maps back to 4 * 3 / 10 = 1, while pixel 3 still maps to 0.
    return static_cast<int>((static_cast<int64_t>(column) * size + sourceSize - 1) / sourceSize);
}

GdkWindow *NativeWindowOf(wxWindow *window) {
    GtkWidget *widget = window->GetHandle();
    if (!widget)
        return nullptr;
    // The widget has no GdkWindow until it is realized, and shaping and raising here need a native
    // window of its own.
    gtk_widget_realize(widget);
    GdkWindow *gdkWindow = gtk_widget_get_window(widget);
    if (!gdkWindow || !gdk_window_ensure_native(gdkWindow))
        return nullptr;
    return gdkWindow;
}

} // namespace

CPlaySkin::CPlaySkin(CPlayerDlg *owner, wxWindow *parent)
    : wxWindow(parent, 0, wxPoint(0, 0), wxSize(12, 12), wxBORDER_NONE), m_owner(owner) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(wxEVT_PAINT, &CPlaySkin::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CPlaySkin::OnLButtonDown, this);
    Bind(wxEVT_SIZE, &CPlaySkin::OnSize, this);
}

int CPlaySkin::LoadImage(const ResourceSkinImage &record) {
    if (!LoadPngResource(record.resourceId, m_image))
        throw qorvpl::Exception(
            L"PlaySkin", __LINE__,
            qorvpl::CMessageTable::GetInstance().GetErrorText(qorvpl::STR_ERR_RESOURCE));
    // The image has to be loaded first, since Place cuts the shape from it.
    Place(record.image.x, record.image.y, record.image.width, record.image.height);
    return 1;
}

void CPlaySkin::Place(int x, int y, int width, int height) {
    // Negative sizes become 0 before the cast, which would otherwise turn them into huge unsigned
    // values.
    const int w = CPlayerDlg::ClampSize(static_cast<uint32_t>(std::max(width, 0)));
    const int h = CPlayerDlg::ClampSize(static_cast<uint32_t>(std::max(height, 0)));
    SetSize(x, y, w, h);
    // Called directly because an unchanged size need not bring a size event, and a new image would
    // then keep the old outline.
    Reshape();
    // A native window above the render frame, so above the engine's window inside it.
    if (GdkWindow *window = NativeWindowOf(this))
        gdk_window_raise(window);
}

void CPlaySkin::OnSize(wxSizeEvent &event) {
    Reshape();
    // Skipping lets the default size handling run as well.
    event.Skip();
}

void CPlaySkin::Reshape() {
    if (!m_image.IsOk())
        return;
    GdkWindow *window = NativeWindowOf(this);
    if (!window)
        return;
    const wxSize size = GetSize();
    const int width = size.GetWidth(), height = size.GetHeight();
    const int sourceWidth = m_image.GetWidth(), sourceHeight = m_image.GetHeight();
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const unsigned char *data = m_image.GetData();
    cairo_region_t *region = cairo_region_create();
    // Rows that take the same source row form one band; each run of non-blue source pixels
    // gives one rectangle of it.
    for (int y = 0; y < height;) {
        const int64_t sourceY = static_cast<int64_t>(y) * sourceHeight / height;
        int end = y + 1;
        // With 2 source rows on a height of 4, window rows 0 and 1 both take source row 0 and form
        // one band 2 pixels high.
        while (end < height && static_cast<int64_t>(end) * sourceHeight / height == sourceY)
            ++end;
        const unsigned char *row = data + sourceY * sourceWidth * 3;
        for (int column = 0; column < sourceWidth;) {
            if (IsKey(row + column * 3)) {
                ++column;
                continue;
            }
            int stop = column + 1;
            while (stop < sourceWidth && !IsKey(row + stop * 3))
                ++stop;
            const int left = FirstPixelOf(column, sourceWidth, width);
            const int right = FirstPixelOf(stop, sourceWidth, width);
            // When shrinking, a run can fall between window pixels: column 1 alone, of 4 on a
            // width of 2, gives left 1 and right 1, so it adds nothing.
            if (right > left) {
                const cairo_rectangle_int_t band = {left, y, right - left, end - y};
                cairo_region_union_rectangle(region, &band);
            }
            column = stop;
        }
        y = end;
    }
    gdk_window_shape_combine_region(window, region, 0, 0);
    // GDK keeps its own copy of the shape, so the region is still ours to free.
    cairo_region_destroy(region);
}

void CPlaySkin::OnPaint(wxPaintEvent &) {
    wxPaintDC dc(this);
    if (!m_image.IsOk())
        return;
    const wxSize size = GetClientSize();
    const int width = size.GetWidth(), height = size.GetHeight();
    const int sourceWidth = m_image.GetWidth(), sourceHeight = m_image.GetHeight();
    if (width <= 0 || height <= 0)
        return;
    const unsigned char *source = m_image.GetData();
    // Nearest neighbour, as the shape was cut: a smoothed stretch would leave blue edges.
    for (wxRegionIterator it(GetUpdateRegion()); it; ++it) {
        const wxRect rect = it.GetRect().Intersect(wxRect(0, 0, width, height));
        if (rect.IsEmpty())
            continue;
        wxImage part(rect.width, rect.height, false);
        unsigned char *target = part.GetData();
        for (int y = 0; y < rect.height; ++y) {
            // The rectangle's offset is added before scaling, so a partial repaint picks the same
            // source pixels as a full one and leaves no seams.
            const int64_t sourceY = static_cast<int64_t>(rect.y + y) * sourceHeight / height;
            for (int x = 0; x < rect.width; ++x) {
                const int64_t sourceX = static_cast<int64_t>(rect.x + x) * sourceWidth / width;
                const unsigned char *pixel = source + (sourceY * sourceWidth + sourceX) * 3;
                unsigned char *out = target + (static_cast<int64_t>(y) * rect.width + x) * 3;
                out[0] = pixel[0];
                out[1] = pixel[1];
                out[2] = pixel[2];
            }
        }
        dc.DrawBitmap(wxBitmap(part), rect.x, rect.y);
    }
}

void CPlaySkin::OnLButtonDown(wxMouseEvent &event) {
    // The owner hides the overlay when the click plays, and keeps it while the script comes.
    m_owner->OnPlay();
    event.Skip();
}

} // namespace vynplayerax
