#pragma once
// What every control made with this runtime answers the same way: its five interfaces (dispatch
// over a table of properties, safety, property bag, property pages, in-place control), the
// reference count, the owner-thread check, the client site, the dirty flag and the verbs up to
// the window. A control adds its properties' values, its persistence, its name and its window.
#include "platform/component/Apartment.h"
#include "platform/component/Dispatch.h"
#include "platform/component/ObjectSafety.h"
#include "platform/component/OleControl.h"
#include "platform/component/PersistPropertyBag.h"
#include "platform/component/SpecifyPropertyPages.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace qorv {
namespace component {

class ControlObject : public Dispatch,
                      public ObjectSafety,
                      public PersistPropertyBag,
                      public SpecifyPropertyPages,
                      public OleControl {
public:
    //! What tells one control from another.
    struct Identity {
        Guid classId;
        Guid dispatchId; //!< the control's own dispatch interface, answered as Dispatch
        Guid pageClassId;
        const PropertyRow *properties;
        std::size_t propertyCount;
        uint32_t miscStatus;
        uint32_t safety; //!< both answers to the safety question
    };

    //! Counts the object in the module.
    explicit ControlObject(const Identity &identity);
    //! Lets the client site go and uncounts the object.
    virtual ~ControlObject();

    int32_t QueryInterface(const Guid &iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    int32_t GetMemberCount(uint32_t *count) override;
    int32_t GetMember(uint32_t index, MemberDescription *out) override;
    int32_t GetIDOfName(const std::wstring &name, int32_t *dispid) override;
    int32_t Invoke(int32_t dispid, E_INVOKE_KIND kind, Variant *value) override;

    //! Both outs the identity's safety for any interface; E_POINTER, writing nothing, when either
    //! is null.
    int32_t GetInterfaceSafetyOptions(const Guid &iid, uint32_t *supported,
                                      uint32_t *enabled) override;
    //! Accepts anything.
    int32_t SetInterfaceSafetyOptions(const Guid &iid, uint32_t mask, uint32_t options) override;

    int32_t GetClassID(Guid *clsid) override;
    int32_t IsDirty() override;

    //! One page: the identity's.
    int32_t GetPageCount(uint32_t *count) override;
    int32_t GetPage(uint32_t index, Guid *clsid) override;

    int32_t SetClientSite(Unknown *site) override;
    int32_t GetMiscStatus(uint32_t *status) override;
    //! The properties verb opens the property frame titled with the user type name; in-place
    //! activation and show go to ShowInPlace; other verbs are not implemented.
    int32_t DoVerb(int32_t verb, unsigned long parent, const Rect &rect) override;

protected:
    //! A property's value; DISP_E_MEMBERNOTFOUND for a number the control has none of.
    virtual int32_t GetProperty(int32_t dispid, Variant *value) = 0;
    //! Converts and stores a property's value, marking the control dirty.
    virtual int32_t PutProperty(int32_t dispid, const Variant &value) = 0;
    //! Makes the control's window inside `parent`, or moves the one it has.
    virtual int32_t ShowInPlace(unsigned long parent, const Rect &rect) = 0;

    bool OnOwnerThread() const { return m_apartment.OnOwnerThread(); }

    bool m_dirty = false;

private:
    const Identity m_identity;
    Apartment m_apartment;
    std::atomic<uint32_t> m_references{1};
    Unknown *m_site = nullptr;
};

} // namespace component
} // namespace qorv
