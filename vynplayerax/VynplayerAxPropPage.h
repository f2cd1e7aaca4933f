#pragma once
// CVynplayerAxPropPage: the control's one property page, "全般", which edits nothing yet.
#include "platform/component/Apartment.h"
#include "platform/component/NativeChild.h"
#include "platform/component/PropertyPage.h"

#include <atomic>

namespace vynplayerax {

using namespace qorv::component;

class CVynplayerAxPropPage : public PropertyPage {
public:
    CVynplayerAxPropPage();
    virtual ~CVynplayerAxPropPage();

    int32_t QueryInterface(const Guid &iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    //! Caption "全般" and the page's size in pixels.
    int32_t GetPageInfo(std::wstring *caption, int32_t *width, int32_t *height) override;
    int32_t SetObjects(uint32_t count, Unknown **objects) override;
    int32_t Activate(unsigned long parent, const Rect &rect) override;
    int32_t Deactivate() override;
    //! Nothing to write: the page has no editing controls.
    int32_t Apply() override;

    //! The page's one line of text.
    static const wchar_t *PlaceholderText();

private:
    Apartment m_apartment;
    std::atomic<uint32_t> m_references{1};
    Unknown *m_object = nullptr;
    NativeChild m_window;
};

} // namespace vynplayerax
