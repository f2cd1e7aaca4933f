#pragma once
// The test control: a coloured rectangle with two properties (Color, Caption); a click inverts
// its colour. The safe class answers 3 to the safety questions, the unsafe one 0.
#include "platform/component/Apartment.h"
#include "platform/component/Dispatch.h"
#include "platform/component/NativeChild.h"
#include "platform/component/ObjectSafety.h"
#include "platform/component/OleControl.h"
#include "platform/component/PersistPropertyBag.h"
#include "platform/component/SpecifyPropertyPages.h"
#include <atomic>
#include <memory>
#include <string>

namespace vyntest {

using namespace qorv::component;

class ColorPanel;

class TestControl : public Dispatch,
                    public ObjectSafety,
                    public PersistPropertyBag,
                    public SpecifyPropertyPages,
                    public OleControl {
public:
    explicit TestControl(bool safe);
    virtual ~TestControl();

    int32_t QueryInterface(const Guid &iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    int32_t GetMemberCount(uint32_t *count) override;
    int32_t GetMember(uint32_t index, MemberDescription *out) override;
    int32_t GetIDOfName(const std::wstring &name, int32_t *dispid) override;
    int32_t Invoke(int32_t dispid, E_INVOKE_KIND kind, Variant *value) override;

    int32_t GetInterfaceSafetyOptions(const Guid &iid, uint32_t *supported,
                                      uint32_t *enabled) override;
    int32_t SetInterfaceSafetyOptions(const Guid &iid, uint32_t mask, uint32_t options) override;

    int32_t GetClassID(Guid *clsid) override;
    int32_t InitNew() override;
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

    //! Called by the window on a click.
    void InvertColor();
    uint32_t Color() const { return color_; }

private:
    int32_t Put(int32_t dispid, const Variant &value);
    void Repaint();

    Apartment apartment_;
    std::atomic<uint32_t> references_{1};
    const bool safe_;
    uint32_t color_;
    std::wstring caption_;
    bool dirty_ = false;
    Unknown *site_ = nullptr;
    NativeChild window_;
    ColorPanel *panel_ = nullptr;
};

class TestPage : public PropertyPage {
public:
    TestPage();
    virtual ~TestPage();
    int32_t QueryInterface(const Guid &iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    int32_t GetPageInfo(std::wstring *caption, int32_t *width, int32_t *height) override;
    int32_t SetObjects(uint32_t count, Unknown **objects) override;
    int32_t Activate(unsigned long parent, const Rect &rect) override;
    int32_t Deactivate() override;
    int32_t Apply() override;

private:
    Apartment apartment_;
    std::atomic<uint32_t> references_{1};
    Unknown *object_ = nullptr;
    NativeChild window_;
};

} // namespace vyntest
