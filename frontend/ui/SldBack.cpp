/*
 * Runs the skinned sliders out of three sibling windows: the slider itself, its track and its
 * thumb. Pointer input on the slider or, shifted, on the track goes to MoveThumbTo, which moves
 * the thumb and then derives the position from it; SetPos with redraw goes the other way, from
 * position to thumb. Both rely on m_layout, so the images have to be set before positions.
 * CPrgSlider and CVolSlider add the notices to the parent.
 */
#include "frontend/ui/SldBack.h"

#include <algorithm>

#include "frontend/ui/SkinEvents.h"

namespace qorvpl {

CSldPoint::CSldPoint(wxWindow *parent, const CSldLine &track, const SkinRect &limits)
    : SkinPicture(parent, wxID_ANY, L"SldPoint"), m_track(track), m_limits(limits) {
    Bind(wxEVT_LEFT_DOWN, &CSldPoint::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSldPoint::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CSldPoint::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent &) { m_held = false; });
}

void CSldPoint::SetSkinImage(SkinImage &entry, const wxImage &image) {
    SkinPicture::SetSkinImage(entry, image);
    // Copied after the base call, which fills in the size. Raise then puts the thumb above the
    // track.
    m_entry = entry;
    Raise();
}

// The thumb hides the track beneath it, so it paints that part itself. With the track at x 50 and
// the thumb at 80, the track is drawn from -30 and clipped.
void CSldPoint::PaintOn(wxImage &canvas) {
    const wxPoint track = m_track.GetPosition(), at = GetPosition();
    if (m_track.Picture().IsOk())
        DrawKeyed(canvas, m_track.Picture(), track.x - at.x, track.y - at.y);
    SkinPicture::PaintOn(canvas);
}

void CSldPoint::OnLeftDown(wxMouseEvent &) {
    m_held = true;
    if (!HasCapture())
        CaptureMouse();
}

void CSldPoint::OnMotion(wxMouseEvent &event) {
    if (m_held && event.LeftIsDown())
        FollowPointer(event.GetX());
}

void CSldPoint::OnLeftUp(wxMouseEvent &) {
    m_held = false;
    if (HasCapture())
        ReleaseMouse();
}

void CSldPoint::FollowPointer(int pointerX) {
    const wxPoint at = GetPosition();
    const int width = GetSize().x;
    // pointerX counts from the thumb's own left edge, so at.x turns it into a parent coordinate: a
    // 20 wide thumb at 100 with the pointer at 15 goes to 105, its middle under the pointer, if
    // the limits allow.
    const int x =
        std::max(m_limits.left, std::min(at.x + pointerX - width / 2, m_limits.right - width));
    if (x != at.x) {
        Move(x, at.y);
        Refresh(false);
    }
}

CSldBack::CSldBack(wxWindow *parent, wxWindowID id)
    : SkinWindow(parent, id, wxPoint(0, 0), wxSize(12, 12)), m_track(new CSldLine(parent)),
      m_thumb(new CSldPoint(parent, *m_track, m_layout.rect)) {
    Bind(wxEVT_LEFT_DOWN, &CSldBack::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CSldBack::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSldBack::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CSldBack::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSldBack::OnCaptureLost, this);
    // A press on the track is a press on the slider beneath it.
    auto onTrack = [this](void (CSldBack::*handler)(wxMouseEvent &)) {
        return [this, handler](wxMouseEvent &event) {
            wxMouseEvent forwarded(event);
            // The handlers expect coordinates relative to the slider: with the track 10 pixels
            // right of the slider's left edge, 5 on the track becomes 15.
            const wxPoint shift = m_track->GetPosition() - GetPosition();
            forwarded.m_x += shift.x;
            forwarded.m_y += shift.y;
            (this->*handler)(forwarded);
        };
    };
    m_track->Bind(wxEVT_LEFT_DOWN, onTrack(&CSldBack::OnLeftDown));
    m_track->Bind(wxEVT_LEFT_DCLICK, onTrack(&CSldBack::OnLeftDown));
    m_track->Bind(wxEVT_MOTION, onTrack(&CSldBack::OnMotion));
    m_track->Bind(wxEVT_LEFT_UP, onTrack(&CSldBack::OnLeftUp));
}

// Deleting a window takes it off the parent's child list, so the parent does not delete it again.
// The thumb goes first, as it refers to the track.
CSldBack::~CSldBack() {
    // The parts are the parent's children; they go with the slider.
    delete m_thumb;
    delete m_track;
}

bool CSldBack::LoadSkinImages(SkinImage &track, SkinImage &thumb) {
    m_track->LoadSkinImage(track);
    m_thumb->LoadSkinImage(thumb);
    // Last, because it reads the sizes the two calls above store in the entries.
    LayOut(track, thumb);
    return true;
}

bool CSldBack::SetSkinImages(SkinImage &track, const wxImage &trackImage, SkinImage &thumb,
                             const wxImage &thumbImage) {
    m_track->SetSkinImage(track, trackImage);
    m_thumb->SetSkinImage(thumb, thumbImage);
    LayOut(track, thumb);
    return true;
}

void CSldBack::LayOut(const SkinImage &track, const SkinImage &thumb) {
    m_layout = LayOutSlider(track.x, track.y, track.width, track.height, thumb.x, thumb.y,
                            thumb.width, thumb.height);
    SetSize(m_layout.rect.left, m_layout.rect.top, m_layout.rect.Width(), m_layout.rect.Height());
    Refresh(false);
}

void CSldBack::SetPos(int position, bool redraw) {
    m_position = std::min(std::max(position, kMinimum), kMaximum);
    if (redraw) {
        m_thumb->Move(ThumbXForPosition(m_layout, m_position, kMinimum, kMaximum),
                      m_thumb->Entry().y);
        m_thumb->Refresh(false);
    }
}

void CSldBack::SetBackdrop(const wxImage &parentBackground) {
    SkinWindow::SetBackdrop(parentBackground);
    m_track->SetBackdrop(parentBackground);
    m_thumb->SetBackdrop(parentBackground);
}

bool CSldBack::Enable(bool enable) {
    m_track->Enable(enable);
    m_thumb->Enable(enable);
    return SkinWindow::Enable(enable);
}

bool CSldBack::Show(bool show) {
    // In this order, so that the thumb stays on top.
    const bool changed = SkinWindow::Show(show);
    m_track->Show(show);
    m_thumb->Show(show);
    if (show)
        m_thumb->Raise();
    return changed;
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
    const SkinImage &thumb = m_thumb->Entry();
    m_thumb->Move(ThumbXForPointer(m_layout, pointerX, thumb.width, thumb.x), thumb.y);
    m_thumb->Refresh(false);
    SetPos(PositionOfThumb(m_layout, ThumbX()), false);
}

// The thumb moves first, so a notice from OnPressed carries the new position. The slider takes the
// capture even for a press on the track; later motion then arrives in its own coordinates.
void CSldBack::OnLeftDown(wxMouseEvent &event) {
    MoveThumbTo(event.GetX());
    if (!HasCapture())
        CaptureMouse();
    OnPressed();
}

void CSldBack::OnMotion(wxMouseEvent &event) {
    // Shift or Ctrl alone is enough: the thumb then follows the pointer with no button held.
    if (event.LeftIsDown() || event.RightIsDown() || event.MiddleIsDown() || event.ShiftDown() ||
        event.ControlDown())
        MoveThumbTo(event.GetX());
}

void CSldBack::OnLeftUp(wxMouseEvent &) {
    if (HasCapture())
        ReleaseMouse();
    OnReleased();
}

void CSldBack::OnCaptureLost(wxMouseCaptureLostEvent &) {
    OnReleased();
}

void CPrgSlider::OnPressed() {
    m_dragging = true;
    Notify(QORV_EVT_PROGRESS_PRESSED);
}

void CPrgSlider::OnReleased() {
    if (m_dragging) {
        // Cleared before the notice, which runs the parent's handler at once, so a press yields
        // one release notice.
        m_dragging = false;
        Notify(QORV_EVT_PROGRESS_RELEASED);
    }
}

// The notice follows the base call, so it carries the clamped position.
void CVolSlider::SetPos(int position, bool redraw) {
    CSldBack::SetPos(position, redraw);
    Notify(QORV_EVT_VOLUME_SET);
}

} // namespace qorvpl
