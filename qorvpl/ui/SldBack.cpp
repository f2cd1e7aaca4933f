/*
 * Keeps a slider's position and its thumb's pixel place in step with what the user drags. Loading
 * stores both pictures, copies of their skin entries and the layout made from them; painting and
 * dragging work from that stored state, so the pictures have to come first. A press or drag runs
 * through MoveThumbTo, which places the thumb and then stores the position through the virtual
 * SetPos, where a subclass can add a notice.
 */
#include "qorvpl/ui/SldBack.h"

#include <algorithm>

#include "qorvpl/core/Exception.h"
#include "qorvpl/ui/SkinEvents.h"

namespace qorvpl {

namespace {

// Loads the picture of a slider part; the entry takes its size.
void LoadPart(SkinImage &entry, wxImage &image, const wchar_t *source) {
    if (!LoadSkinPicture(entry.image, image))
        throw Exception(source, __LINE__, L"It failed in loading [%s].", {entry.image});
    entry.width = image.GetWidth();
    entry.height = image.GetHeight();
}

} // namespace

CSldBack::CSldBack(wxWindow *parent, wxWindowID id)
    : SkinWindow(parent, id, wxPoint(0, 0), wxSize(12, 12)) {
    Bind(wxEVT_LEFT_DOWN, &CSldBack::OnLeftDown, this);
    // wxWidgets sends the second press of a quick pair as a double click; unbound, that press
    // would not move the thumb.
    Bind(wxEVT_LEFT_DCLICK, &CSldBack::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSldBack::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CSldBack::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSldBack::OnCaptureLost, this);
}

bool CSldBack::LoadSkinImages(SkinImage &track, SkinImage &thumb) {
    wxImage trackImage, thumbImage;
    LoadPart(track, trackImage, L"SldLine");
    LoadPart(thumb, thumbImage, L"SldPoint");
    return SetSkinImages(track, trackImage, thumb, thumbImage);
}

bool CSldBack::SetSkinImages(SkinImage &track, const wxImage &trackImage, SkinImage &thumb,
                             const wxImage &thumbImage) {
    m_track = trackImage;
    m_thumb = thumbImage;
    track.width = trackImage.GetWidth();
    track.height = trackImage.GetHeight();
    thumb.width = thumbImage.GetWidth();
    thumb.height = thumbImage.GetHeight();
    m_trackEntry = track;
    m_thumbEntry = thumb;
    m_layout = LayOutSlider(track.x, track.y, track.width, track.height, thumb.x, thumb.y,
                            thumb.width, thumb.height);
    SetSize(m_layout.rect.left, m_layout.rect.top, m_layout.rect.Width(),
            m_layout.rect.Height());
    m_thumbX = thumb.x;
    Refresh(false);
    return true;
}

// 130 is stored as 100 and -5 as 0; without redraw, m_thumbX keeps its place.
void CSldBack::SetPos(int position, bool redraw) {
    m_position = std::min(std::max(position, kMinimum), kMaximum);
    if (redraw) {
        m_thumbX = ThumbXForPosition(m_layout, m_position, kMinimum, kMaximum);
        Refresh(false);
    }
}

void CSldBack::PaintOn(wxImage &canvas) {
    const int left = m_layout.rect.left, top = m_layout.rect.top;
    // The entries hold parent coordinates: with the layout's left at 40, a thumb at 55 lands at 15
    // on the canvas. The thumb is drawn last so that it covers the track.
    if (m_track.IsOk())
        DrawKeyed(canvas, m_track, m_trackEntry.x - left, m_trackEntry.y - top);
    if (m_thumb.IsOk())
        DrawKeyed(canvas, m_thumb, m_thumbX - left, m_thumbEntry.y - top);
}

void CSldBack::Notify(wxEventType type) {
    wxWindow *parent = GetParent();
    if (!parent)
        return;
    wxCommandEvent notice(type, GetId());
    notice.SetEventObject(this);
    notice.SetInt(m_position);
    parent->GetEventHandler()->ProcessEvent(notice);
}

void CSldBack::MoveThumbTo(int pointerX) {
    m_thumbX = ThumbXForPointer(m_layout, pointerX, m_thumbEntry.width, m_thumbEntry.x);
    Refresh(false);
    // No redraw here, or the thumb would jump from the pointer to the pixel of the whole-number
    // position.
    SetPos(PositionOfThumb(m_layout, m_thumbX), false);
}

void CSldBack::OnLeftDown(wxMouseEvent &event) {
    MoveThumbTo(event.GetX());
    if (!HasCapture())
        CaptureMouse();
    OnPressed();
}

void CSldBack::OnMotion(wxMouseEvent &event) {
    if (event.LeftIsDown() || event.RightIsDown() || event.MiddleIsDown() ||
        event.ShiftDown() || event.ControlDown())
        MoveThumbTo(event.GetX());
}

void CSldBack::OnLeftUp(wxMouseEvent &) {
    if (HasCapture())
        ReleaseMouse();
    OnReleased();
}

void CSldBack::OnCaptureLost(wxMouseCaptureLostEvent &) { OnReleased(); }

void CPrgSlider::OnPressed() {
    // Set before the notice, which runs the parent's handler at once, so IsDragging is already
    // true there.
    m_dragging = true;
    Notify(QORV_EVT_PROGRESS_PRESSED);
}

void CPrgSlider::OnReleased() {
    // A lost capture and a later button release can both end up here; the flag lets one press give
    // one release notice.
    if (m_dragging) {
        m_dragging = false;
        Notify(QORV_EVT_PROGRESS_RELEASED);
    }
}

void CVolSlider::SetPos(int position, bool redraw) {
    CSldBack::SetPos(position, redraw);
    Notify(QORV_EVT_VOLUME_SET);
}

} // namespace qorvpl
