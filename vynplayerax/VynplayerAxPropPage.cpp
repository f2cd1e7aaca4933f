/*
 * Implements the property page as a reference-counted object that shows one fixed line of text.
 * The host passes it the edited object through SetObjects, then Activate builds a child window
 * with the text and Deactivate destroys it. The page holds a reference to that object until it is
 * replaced or the page dies.
 */
#include "vynplayerax/VynplayerAxPropPage.h"

#include "platform/component/ModuleServer.h"
#include "platform/component/ModuleToolkit.h"
#include "vynplayerax/VynplayerAxIds.h"

#include <wx/panel.h>
#include <wx/stattext.h>

namespace vynplayerax {

namespace {
// 250 x 62 dialog units of a 9-point face: 6 x 12 pixels a character.
constexpr int32_t kPageWidth = 250 * 6 / 4;
// Multiplying first keeps the integer division exact: 250 * 6 / 4 is 375 and 62 * 12 / 8 is 93,
// whereas 6 / 4 taken first would be 1.
constexpr int32_t kPageHeight = 62 * 12 / 8;
} // namespace

CVynplayerAxPropPage::CVynplayerAxPropPage() {
    ModuleServer::ObjectCreated();
}

CVynplayerAxPropPage::~CVynplayerAxPropPage() {
    m_window.Destroy();
    if (m_object)
        m_object->Release();
    ModuleServer::ObjectDestroyed();
}

const wchar_t *CVynplayerAxPropPage::PlaceholderText() {
    return L"プロパティを編集するコントロールは、このページに置かれます。";
}

int32_t CVynplayerAxPropPage::QueryInterface(const Guid &iid, void **out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The result is already null here, so a refusal for the wrong thread or an unknown interface
    // leaves no stale pointer.
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (iid != Unknown::IID && iid != PropertyPage::IID)
        return E_NOINTERFACE;
    *out = static_cast<PropertyPage *>(this);
    AddRef();
    return S_OK;
}

uint32_t CVynplayerAxPropPage::AddRef() {
    return ++m_references;
}

uint32_t CVynplayerAxPropPage::Release() {
    // The count is kept in a local because m_references is gone after the delete. It starts at 1,
    // the creator's own reference.
    const uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

int32_t CVynplayerAxPropPage::GetPageInfo(std::wstring *caption, int32_t *width,
                                          int32_t *height) {
    if (!caption || !width || !height)
        return E_POINTER;
    *caption = ResourceString(kIdsPageCaption);
    *width = kPageWidth;
    *height = kPageHeight;
    return S_OK;
}

int32_t CVynplayerAxPropPage::SetObjects(uint32_t count, Unknown **objects) {
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (m_object)
        m_object->Release();
    // Only the first object is kept; a count of 0 or a null array leaves the page with none.
    m_object = count > 0 && objects ? objects[0] : nullptr;
    if (m_object)
        m_object->AddRef();
    return S_OK;
}

int32_t CVynplayerAxPropPage::Activate(unsigned long parent, const Rect &rect) {
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    const int32_t result = ModuleToolkit::Ensure();
    if (Failed(result))
        return result;
    if (!parent || !m_window.Create(parent, rect))
        return E_FAIL;
    // Neither the panel nor its text is deleted here: wxWidgets parents delete their children, so
    // both go with the container.
    auto *panel = new wxPanel(m_window.Container(), wxID_ANY, wxPoint(0, 0),
                              m_window.Container()->GetClientSize());
    new wxStaticText(panel, wxID_ANY, PlaceholderText(), wxPoint(8, 8));
    return S_OK;
}

int32_t CVynplayerAxPropPage::Deactivate() {
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    m_window.Destroy();
    return S_OK;
}

int32_t CVynplayerAxPropPage::Apply() {
    return S_OK;
}

} // namespace vynplayerax
