/*
 * Declares a control and its property page, each showing itself in a NativeChild window.
 * TestControl adds state, storage and drawing to ControlObject, while TestPage derives from
 * PropertyPage and brings its own reference count, interface lookup and thread check.
 */
#pragma once
// The test control: a coloured rectangle with two properties (Color, Caption); a click inverts
// its colour. The safe class answers 3 to the safety questions, the unsafe one 0.
#include "platform/component/Apartment.h"
#include "platform/component/ControlObject.h"
#include "platform/component/NativeChild.h"
#include "platform/component/PropertyPage.h"
#include <atomic>
#include <memory>
#include <string>

namespace vyntest {

using namespace qorv::component;

// A forward declaration is enough for the pointer below and keeps the panel class inside the
// source file.
class ColorPanel;

class TestControl : public ControlObject {
public:
    explicit TestControl(bool safe);
    ~TestControl() override;

    int32_t InitNew() override;
    int32_t Load(PropertyBag *bag) override;
    int32_t Save(PropertyBag *bag, bool clearDirty) override;

    int32_t GetUserTypeName(std::wstring *name) override;
    int32_t SetObjectRects(const Rect &rect) override;
    int32_t Close() override;

    //! Called by the window on a click.
    void InvertColor();
    uint32_t Color() const { return color_; }

protected:
    int32_t GetProperty(int32_t dispid, Variant *value) override;
    int32_t PutProperty(int32_t dispid, const Variant &value) override;
    int32_t ShowInPlace(unsigned long parent, const Rect &rect) override;

private:
    void Repaint();

    // Fixed at construction; it decides the class id, the safety answer and the type name.
    const bool safe_;
    uint32_t color_;
    std::wstring caption_;
    NativeChild window_;
    // Owned by its parent window, not by this pointer; null while no window is shown.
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
    // Starts at 1, which is the creator's reference.
    std::atomic<uint32_t> references_{1};
    // A counted reference, released when replaced or when the page is destroyed.
    Unknown *object_ = nullptr;
    NativeChild window_;
};

} // namespace vyntest
