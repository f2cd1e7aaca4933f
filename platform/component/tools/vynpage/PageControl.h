#pragma once
// One control of a page: the object created for an <object classid="clsid:{…}"> element, in a
// native child window of its own above the web view.
#include "platform/component/Component.h"
#include <string>
#include <utility>
#include <vector>

class wxWindow;

namespace vynpage {

class PageControl {
public:
    using Params = std::vector<std::pair<std::wstring, std::wstring>>;

    ~PageControl();

    //! Creates the object, loads `params` when it is safe for untrusted data, and activates it in
    //! a new child of `parent`. Null, with a log line, when any step fails.
    static PageControl *Create(wxWindow *parent, const qorv::component::Guid &clsid,
                               const std::wstring &id, const Params &params);

    //! Places the control at a box in the parent's pixels; a box outside `visible` (the web
    //! view's client area) hides it.
    void Place(int x, int y, int width, int height, int visibleWidth, int visibleHeight);

    //! Page script calls: refused with E_ACCESSDENIED unless safe for untrusted callers.
    int32_t Put(const std::wstring &name, const std::wstring &value);
    int32_t Get(const std::wstring &name, std::wstring *value);

    const std::wstring &Id() const { return id_; }

private:
    PageControl() = default;

    qorv::component::ComPtr<qorv::component::Unknown> object_;
    qorv::component::ComPtr<qorv::component::OleControl> control_;
    uint32_t safety_ = 0;
    std::wstring id_;
    wxWindow *window_ = nullptr;
};

} // namespace vynpage
