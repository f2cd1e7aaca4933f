#pragma once
// CQorvButton: an image button of the skin. Its image holds five state pictures stacked
// vertically (normal, mouse over, pressed or on, disabled, focused); the button is as wide as
// the image and one picture high. A click sends wxEVT_BUTTON with the button's id to the
// parent; a toggle button flips its on state first.
#include <string>

#include <wx/image.h>

#include "frontend/core/SkinControlRules.h"
#include "frontend/ui/SkinWindow.h"

namespace qorvpl {

class CQorvButton : public SkinWindow {
public:
    CQorvButton(wxWindow *parent, wxWindowID id, const wxPoint &pos = wxDefaultPosition,
                const wxSize &size = wxSize(12, 12));

    //! Loads the state strip and sizes the button to its width by a fifth of its height,
    //! keeping its place. False for an empty path or an image that cannot be read (the caller
    //! raises "It failed in loading [%s].").
    bool LoadSkinImage(const std::wstring &path);
    //! The same with a picture already decoded (the control's embedded ones); false when it is
    //! not usable.
    bool SetSkinImage(const wxImage &image);

    //! Sets the tooltip's text; nothing for an empty text.
    void SetToolTipText(const std::wstring &text);

    void SetToggle(bool toggle) { m_toggle = toggle; }
    bool IsToggle() const { return m_toggle; }
    void SetOn(bool on);
    bool IsOn() const { return m_on; }

    //! The state picture the button shows now.
    E_BUTTON_STATE CurrentState() const;
    int StateHeight() const { return m_stateHeight; }

    bool AcceptsFocus() const override { return true; }
    bool Enable(bool enable = true) override;

protected:
    void PaintOn(wxImage &canvas) override;

private:
    void OnLeftDown(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnEnter(wxMouseEvent &event);
    void OnLeave(wxMouseEvent &event);
    void OnFocus(wxFocusEvent &event);
    void OnCaptureLost(wxMouseCaptureLostEvent &event);

    wxImage m_image;
    int m_stateHeight = 0;
    bool m_toggle = false;
    bool m_on = false;
    bool m_pressed = false;
    bool m_hover = false;
    bool m_focus = false;
};

} // namespace qorvpl
