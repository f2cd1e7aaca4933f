// vynpage URL: shows a page and hosts a registered control over each of its
// <object classid="clsid:{…}"> elements, honouring the controls' safety answers.
#include "PageFrame.h"
#include <cstdio>
#include <gdk/gdk.h>
#include <wx/app.h>

namespace {

class PageApp : public wxApp {
public:
    explicit PageApp(const wxString &url) : url_(url) {}
    // The URL is ours: wx's own command line parsing would refuse it.
    bool OnInit() override {
        auto *frame = new vynpage::PageFrame(url_);
        frame->Show();
        frame->WatchForLoss();
        return true;
    }

private:
    wxString url_;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: vynpage URL\n");
        return 2;
    }
    // Controls are placed in X11 windows: GDK must not choose another backend.
    gdk_set_allowed_backends("x11");
    wxApp::SetInstance(new PageApp(wxString::FromUTF8(argv[1])));
    return wxEntry(argc, argv);
}
