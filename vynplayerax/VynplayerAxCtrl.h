#pragma once
// CVynplayerAxCtrl: the control class. Three persistent properties (TargetScript, PlayerSizeX,
// PlayerSizeY), the safety answers, one property page, and in-place activation, which makes
// the player window over the control's own surface.
#include "platform/component/ControlObject.h"
#include "platform/component/NativeChild.h"

#include <string>

#include <wx/weakref.h>

namespace vynplayerax {

using namespace qorv::component;

class CPlayerDlg;
class ControlSurface;

class CVynplayerAxCtrl : public ControlObject {
public:
    CVynplayerAxCtrl();
    ~CVynplayerAxCtrl() override;

    //! Keeps the current values (the properties have no defaults to go back to).
    int32_t InitNew() override;
    //! "_Version" first, then each property the bag holds and that converts; a missing or
    //! unconvertible value keeps the current one.
    int32_t Load(PropertyBag *bag) override;
    int32_t Save(PropertyBag *bag, bool clearDirty) override;

    int32_t GetUserTypeName(std::wstring *name) override;
    int32_t SetObjectRects(const Rect &rect) override;
    int32_t Close() override;

    const std::wstring &TargetScript() const { return m_targetScript; }
    uint32_t PlayerSizeX() const { return m_playerSizeX; }
    uint32_t PlayerSizeY() const { return m_playerSizeY; }

protected:
    int32_t GetProperty(int32_t dispid, Variant *value) override;
    //! Converts and stores one property; marks the control dirty.
    int32_t PutProperty(int32_t dispid, const Variant &value) override;
    //! Moves the window it has, or makes it: see OnCreate.
    int32_t ShowInPlace(unsigned long parent, const Rect &rect) override;

private:
    //! Makes the control's window inside `parent`, then the player window over it.
    int32_t OnCreate(unsigned long parent, const Rect &rect);
    //! Lays the surface and the player window over the whole control window.
    void LayOut(const Rect &rect);

    wxWeakRef<CPlayerDlg> m_playerDlg; // a child of the surface: it goes with the window
    std::wstring m_targetScript;
    uint32_t m_playerSizeX = 0;
    uint32_t m_playerSizeY = 0;
    NativeChild m_window;
    ControlSurface *m_surface = nullptr;
};

} // namespace vynplayerax
