// The web view in a module of its own (libqorvpl_web.so beside the engine): wxWebView brings
// WebKitGTK and GStreamer, which a start that shows no help or plug-in page never needs.
#include <wx/webview.h>

extern "C" __attribute__((visibility("default"))) wxWebView *QorvplNewWebView(wxWindow *parent) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        return nullptr;
    return wxWebView::New(parent, wxID_ANY, wxWebViewDefaultURLStr, wxPoint(10, 10),
                          wxSize(100, 100));
}
