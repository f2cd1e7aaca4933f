#pragma once
// A control that a host places in its own X11 window.
#include "platform/component/PropertyPage.h"
#include "platform/component/Unknown.h"
#include <string>

namespace qorv {
namespace component {

class OleControl : public Unknown {
public:
    static constexpr Guid IID =
        MakeGuid(0xE665C18E, 0x4FFF, 0x4BA2, 0x96, 0xDB, 0xD5, 0xF5, 0x8A, 0xA2, 0x39, 0x7A);
    static constexpr int32_t VERB_SHOW = -1;
    static constexpr int32_t VERB_INPLACEACTIVATE = -5;
    static constexpr int32_t VERB_PROPERTIES = -7;

    //! The host's site (may be null); kept with a reference until Close.
    virtual int32_t SetClientSite(Unknown *site) = 0;
    //! The class's status word (OLEMISC bits).
    virtual int32_t GetMiscStatus(uint32_t *status) = 0;
    virtual int32_t GetUserTypeName(std::wstring *name) = 0;
    //! VERB_INPLACEACTIVATE / VERB_SHOW put the control's window into X11 window `parent` at
    //! `rect`; VERB_PROPERTIES opens the modal property frame over `parent`.
    virtual int32_t DoVerb(int32_t verb, unsigned long parent, const Rect &rect) = 0;
    //! Moves and sizes the control's window within its parent.
    virtual int32_t SetObjectRects(const Rect &rect) = 0;
    //! Destroys the control's window; the object itself goes at its last Release.
    virtual int32_t Close() = 0;

protected:
    ~OleControl() = default;
};

} // namespace component
} // namespace qorv
