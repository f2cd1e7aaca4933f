#pragma once
// CSldBack: a skinned slider, one window over its track and thumb that paints both itself.
// Positions run from 0 to 100. CPrgSlider (progress) tells its parent when the user presses
// and releases the left button on it; CVolSlider (volume) tells it every time its position is
// set.
#include <string>

#include <wx/image.h>

#include "qorvpl/core/SkinControlRules.h"
#include "qorvpl/core/SkinImage.h"
#include "qorvpl/ui/SkinWindow.h"

namespace qorvpl {

class CSldBack : public SkinWindow {
public:
    CSldBack(wxWindow *parent, wxWindowID id);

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
    int ThumbX() const { return m_thumbX; }
    const SliderLayout &Layout() const { return m_layout; }

    bool AcceptsFocus() const override { return false; }

protected:
    void PaintOn(wxImage &canvas) override;
    //! Sends a notice of `type` with the position to the parent.
    void Notify(wxEventType type);

    virtual void OnPressed() {}
    virtual void OnReleased() {}

private:
    void MoveThumbTo(int pointerX);
    void OnLeftDown(wxMouseEvent &event);
    void OnMotion(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnCaptureLost(wxMouseCaptureLostEvent &event);

    wxImage m_track;
    wxImage m_thumb;
    SkinImage m_trackEntry;
    SkinImage m_thumbEntry;
    SliderLayout m_layout;
    int m_thumbX = 0;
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
