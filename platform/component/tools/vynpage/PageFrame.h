#pragma once
// vynpage's window: a web view showing one page, with a control over each of the page's
// <object classid="clsid:{…}"> elements.
#include "PageControl.h"
#include <map>
#include <memory>
#include <wx/frame.h>

class wxWebView;
class wxWebViewEvent;

namespace vynpage {

class PageFrame : public wxFrame {
public:
    explicit PageFrame(const wxString &url);
    ~PageFrame() override;
    //! Once shown: when another client destroys the window, the page closes as its close
    //! button closes it (the program then ends with status 0).
    void WatchForLoss();

private:
    void OnMessage(wxWebViewEvent &event);
    void OnLoaded(wxWebViewEvent &event);
    void PlaceControls(const std::vector<std::vector<std::string>> &lines);
    void Call(const std::vector<std::string> &fields);
    PageControl *FindControl(const std::wstring &id);

    wxWebView *web_ = nullptr;
    //! By the object's index in the page; null for an object that was skipped.
    std::map<int, std::unique_ptr<PageControl>> controls_;
};

} // namespace vynpage
