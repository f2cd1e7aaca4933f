#pragma once
// CVynplayerAxCtrl: the control class. Three persistent properties (TargetScript, PlayerSizeX,
// PlayerSizeY), the safety answers, one property page, and in-place activation, which makes
// the player window over the control's own surface.
#include "platform/component/Apartment.h"
#include "platform/component/Dispatch.h"
#include "platform/component/NativeChild.h"
#include "platform/component/ObjectSafety.h"
#include "platform/component/OleControl.h"
#include "platform/component/PersistPropertyBag.h"
#include "platform/component/SpecifyPropertyPages.h"

#include <atomic>
#include <string>

#include <wx/weakref.h>

namespace vynplayerax {

using namespace qorv::component;

class CPlayerDlg;
class ControlSurface;

class CVynplayerAxCtrl : public Dispatch,
                         public ObjectSafety,
                         public PersistPropertyBag,
                         public SpecifyPropertyPages,
                         public OleControl {
public:
    CVynplayerAxCtrl();
    virtual ~CVynplayerAxCtrl();

    int32_t QueryInterface(const Guid &iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    int32_t GetMemberCount(uint32_t *count) override;
    int32_t GetMember(uint32_t index, MemberDescription *out) override;
    int32_t GetIDOfName(const std::wstring &name, int32_t *dispid) override;
    int32_t Invoke(int32_t dispid, E_INVOKE_KIND kind, Variant *value) override;

    //! Both outs 3 for any interface; E_POINTER, writing nothing, when either is null.
    int32_t GetInterfaceSafetyOptions(const Guid &iid, uint32_t *supported,
                                      uint32_t *enabled) override;
    //! Accepts anything.
    int32_t SetInterfaceSafetyOptions(const Guid &iid, uint32_t mask, uint32_t options) override;

    int32_t GetClassID(Guid *clsid) override;
    //! Keeps the current values (the properties have no defaults to go back to).
    int32_t InitNew() override;
    //! "_Version" first, then each property the bag holds and that converts; a missing or
    //! unconvertible value keeps the current one.
    int32_t Load(PropertyBag *bag) override;
    int32_t Save(PropertyBag *bag, bool clearDirty) override;
    int32_t IsDirty() override;

    int32_t GetPageCount(uint32_t *count) override;
    int32_t GetPage(uint32_t index, Guid *clsid) override;

    int32_t SetClientSite(Unknown *site) override;
    int32_t GetMiscStatus(uint32_t *status) override;
    int32_t GetUserTypeName(std::wstring *name) override;
    int32_t DoVerb(int32_t verb, unsigned long parent, const Rect &rect) override;
    int32_t SetObjectRects(const Rect &rect) override;
    int32_t Close() override;

    const std::wstring &TargetScript() const { return m_targetScript; }
    uint32_t PlayerSizeX() const { return m_playerSizeX; }
    uint32_t PlayerSizeY() const { return m_playerSizeY; }

private:
    //! Makes the control's window inside `parent`, then the player window over it.
    int32_t OnCreate(unsigned long parent, const Rect &rect);
    //! Converts and stores one property; marks the control dirty.
    int32_t Put(int32_t dispid, const Variant &value);
    //! Lays the surface and the player window over the whole control window.
    void LayOut(const Rect &rect);

    Apartment m_apartment;
    std::atomic<uint32_t> m_references{1};
    wxWeakRef<CPlayerDlg> m_playerDlg; // a child of the surface: it goes with the window
    std::wstring m_targetScript;
    uint32_t m_playerSizeX = 0;
    uint32_t m_playerSizeY = 0;
    bool m_dirty = false;
    Unknown *m_site = nullptr;
    NativeChild m_window;
    ControlSurface *m_surface = nullptr;
};

} // namespace vynplayerax
