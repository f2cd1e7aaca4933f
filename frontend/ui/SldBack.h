#pragma once
// CSldBack: a skinned slider. Its track (CSldLine) and thumb (CSldPoint) are windows of their
// own beside it in the parent, the thumb on top; the slider window lies beneath both and takes
// the pointer for the track. Positions run from 0 to 100. CPrgSlider (progress) tells its
// parent when the user presses and releases the left button on it; CVolSlider (volume) tells
// it every time its position is set.
#include <wx/image.h>

#include "frontend/core/SkinControlRules.h"
#include "frontend/core/SkinImage.h"
#include "frontend/ui/SkinWindow.h"

namespace qorvpl {

//! The track: one picture, painted whole.
class CSldLine : public SkinPicture {
public:
    explicit CSldLine(wxWindow *parent) : SkinPicture(parent, wxID_ANY, L"SldLine") {}
};

//! The thumb: one picture over the part of the track beneath it. Dragging it moves it with
//! the pointer within the slider's rectangle and leaves the slider's position as it is.
class CSldPoint : public SkinPicture {
public:
    //! `track` shows through the thumb's pure-blue pixels; `limits` is the slider's rect.
    CSldPoint(wxWindow *parent, const CSldLine &track, const SkinRect &limits);

    //! As for any skin picture, and the thumb goes to the top of its siblings.
    void SetSkinImage(SkinImage &entry, const wxImage &image) override;
    const SkinImage &Entry() const { return m_entry; }
    //! True while the user drags the thumb window itself.
    bool IsHeld() const { return m_held; }

protected:
    void PaintOn(wxImage &canvas) override;

private:
    void OnLeftDown(wxMouseEvent &event);
    void OnMotion(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    //! Centres the thumb on the pointer at `pointerX` (thumb client coordinates).
    void FollowPointer(int pointerX);

    const CSldLine &m_track;
    const SkinRect &m_limits;
    SkinImage m_entry;
    bool m_held = false;
};

class CSldBack : public SkinWindow {
public:
    CSldBack(wxWindow *parent, wxWindowID id);
    ~CSldBack() override;

    //! Loads the track and the thumb and lays the slider out over both; the entries get the
    //! images' sizes. Throws Exception "It failed in loading [%s]." for an image that cannot
    //! be read.
    bool LoadSkinImages(SkinImage &track, SkinImage &thumb);
    //! The same with the pictures already decoded (the control's embedded ones), which the
    //! caller checked; the entries get their sizes.
    bool SetSkinImages(SkinImage &track, const wxImage &trackImage, SkinImage &thumb,
                       const wxImage &thumbImage);

    //! Holds `position` within 0..100 and stores it; with `redraw` the thumb moves there.
    virtual void SetPos(int position, bool redraw);
    int GetPos() const { return m_position; }

    //! The thumb's left edge, in the parent's client coordinates.
    int ThumbX() const { return m_thumb->GetPosition().x; }
    const SliderLayout &GetSliderLayout() const { return m_layout; }
    CSldLine *Track() const { return m_track; }
    CSldPoint *Thumb() const { return m_thumb; }

    void SetBackdrop(const wxImage &parentBackground) override;
    // The track and the thumb go along.
    bool Enable(bool enable = true) override;
    bool Show(bool show = true) override;
    bool AcceptsFocus() const override { return false; }

protected:
    // The slider's own window shows only what lies beneath it.
    void PaintOn(wxImage &) override {}
    //! Sends a notice of `type` with the position to the parent.
    void Notify(wxEventType type);

    virtual void OnPressed() {}
    virtual void OnReleased() {}

private:
    void LayOut(const SkinImage &track, const SkinImage &thumb);
    void MoveThumbTo(int pointerX);
    void OnLeftDown(wxMouseEvent &event);
    void OnMotion(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnCaptureLost(wxMouseCaptureLostEvent &event);

    SliderLayout m_layout; // before the thumb, which keeps a reference to its rect
    CSldLine *m_track;
    CSldPoint *m_thumb;
    int m_position = 0;
    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 100;
};

class CPrgSlider : public CSldBack {
public:
    using CSldBack::CSldBack;
    //! True while the user drags the thumb.
    bool IsDragging() const { return m_dragging; }

protected:
    void OnPressed() override;
    void OnReleased() override;

private:
    bool m_dragging = false;
};

class CVolSlider : public CSldBack {
public:
    using CSldBack::CSldBack;
    void SetPos(int position, bool redraw) override;
};

} // namespace qorvpl
