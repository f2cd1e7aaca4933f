#include "PageFrame.h"
#include "PageScript.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <wx/uri.h>
#include <wx/webview.h>
#include <wx/weakref.h>

#include "platform/PercentDecoding.h"
#include "platform/component/WindowLoss.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace qc = qorv::component;

namespace vynpage {

namespace {

void Log(const std::string &line) {
    std::fprintf(stderr, "vynpage: %s\n", line.c_str());
    std::fflush(stderr);
}

// A field from the page script: percent-encoded UTF-8.
std::wstring Decode(const std::string &field) {
    const std::string bytes = qorv::platform::PercentDecoded(field);
    return wxString::FromUTF8(bytes.data(), bytes.size()).ToStdWstring();
}

// Text for a JavaScript string literal: percent-encoded UTF-8, which the page decodes.
std::string Encode(const std::wstring &text) {
    // The buffer may point into the string, which must outlive it.
    const wxString wide(text);
    const wxScopedCharBuffer utf8 = wide.utf8_str();
    std::string out;
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < utf8.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

bool ToInt(const std::string &text, int *out) {
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < -1000000000L || value > 1000000000L)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// Fields are separated by single spaces and may be empty (an object without an id, a parameter
// without a value): runs of spaces are not collapsed, or the fields after an empty one would move.
std::vector<std::string> Split(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space - start));
        if (space == std::string::npos)
            return fields;
        start = space + 1;
    }
}

std::string Hex(int32_t result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

} // namespace

PageFrame::PageFrame(const wxString &url)
    : wxFrame(nullptr, wxID_ANY, "vynpage", wxPoint(0, 0), wxSize(800, 600)) {
    web_ = wxWebView::New(this, wxID_ANY, wxWebViewDefaultURLStr, wxPoint(0, 0), GetClientSize());
    // The controls end with the close, not when the frame is deleted at the loop's next idle
    // time: a control whose frames keep the loop busy would hold the page open till then.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &event) {
        controls_.clear();
        event.Skip();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent &event) {
        web_->SetSize(GetClientSize());
        event.Skip();
    });
    if (!web_->AddScriptMessageHandler("vyn"))
        Log("the web view takes no script messages; controls cannot be placed");
    web_->AddUserScript(kPageScript, wxWEBVIEW_INJECT_AT_DOCUMENT_END);
    web_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &PageFrame::OnMessage, this);
    web_->Bind(wxEVT_WEBVIEW_LOADED, &PageFrame::OnLoaded, this);
    web_->Bind(wxEVT_WEBVIEW_TITLE_CHANGED,
               [this](wxWebViewEvent &event) { SetTitle("vynpage: " + event.GetString()); });
    web_->LoadURL(url);
}

PageFrame::~PageFrame() {
    controls_.clear();
}

void PageFrame::WatchForLoss() {
    GtkWidget *widget = GetHandle();
    GdkWindow *window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window)
        return;
    // GTK would destroy the toplevel under wx, which then touches a freed widget: the widget
    // goes with the frame. The watch is never ended: the requests the toolkit makes on the
    // windows that are gone, until the program ends, stay under its trap.
    g_signal_connect(
        widget, "destroy-event",
        G_CALLBACK(+[](GtkWidget *, GdkEvent *, gpointer) -> gboolean { return TRUE; }), nullptr);
    // The call comes from an idle time: the frame may have gone by then.
    const wxWeakRef<PageFrame> frame(this);
    qc::WindowLoss::Watch(GDK_WINDOW_XID(window), [frame] {
        if (!frame)
            return;
        Log("the window was destroyed by another program; the page closes");
        frame->controls_.clear();
        frame->Destroy();
    });
}

void PageFrame::OnLoaded(wxWebViewEvent &event) {
    Log("loaded " + event.GetURL().ToStdString());
}

void PageFrame::OnMessage(wxWebViewEvent &event) {
    const std::string text = event.GetString().ToStdString(wxConvUTF8);
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(Split(line));
    if (lines.empty() || lines[0].empty())
        return;
    const std::string &kind = lines[0][0];
    if (kind == "layout")
        PlaceControls(lines);
    else if (kind == "put" || kind == "get")
        Call(lines[0]);
}

void PageFrame::PlaceControls(const std::vector<std::vector<std::string>> &lines) {
    int viewWidth = 0;
    int viewHeight = 0;
    if (lines[0].size() < 3 || !ToInt(lines[0][1], &viewWidth) || !ToInt(lines[0][2], &viewHeight))
        return;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::vector<std::string> &f = lines[n];
        int index = 0, x = 0, y = 0, w = 0, h = 0;
        if (f.size() < 8 || f[0] != "object" || !ToInt(f[1], &index) || !ToInt(f[4], &x) ||
            !ToInt(f[5], &y) || !ToInt(f[6], &w) || !ToInt(f[7], &h))
            continue;
        auto found = controls_.find(index);
        if (found == controls_.end()) {
            qc::Guid clsid;
            std::unique_ptr<PageControl> control;
            if (!qc::Guid::Parse(Decode(f[2]), &clsid)) {
                Log("object " + std::to_string(index) + " has no class id; skipped");
            } else {
                PageControl::Params params;
                for (std::size_t p = 8; p + 1 < f.size(); p += 2)
                    params.emplace_back(Decode(f[p]), Decode(f[p + 1]));
                control.reset(PageControl::Create(this, clsid, Decode(f[3]), params));
                if (control)
                    Log("object " + std::to_string(index) + " holds " + clsid.ToString());
            }
            found = controls_.emplace(index, std::move(control)).first;
        }
        if (found->second)
            found->second->Place(x, y, w, h, viewWidth, viewHeight);
    }
}

PageControl *PageFrame::FindControl(const std::wstring &id) {
    for (auto &entry : controls_)
        if (entry.second && !id.empty() && entry.second->Id() == id)
            return entry.second.get();
    return nullptr;
}

void PageFrame::Call(const std::vector<std::string> &fields) {
    const bool put = fields[0] == "put";
    int call = 0;
    if (fields.size() < (put ? 5u : 4u) || !ToInt(fields[1], &call))
        return;
    const std::wstring id = Decode(fields[2]);
    const std::wstring name = Decode(fields[3]);
    PageControl *control = FindControl(id);
    int32_t result = qc::E_INVALIDARG;
    std::wstring value;
    if (control)
        result = put ? control->Put(name, Decode(fields[4])) : control->Get(name, &value);
    if (qc::Failed(result)) {
        Log("page call " + fields[0] + " on \"" + wxString(id).ToStdString(wxConvUTF8) +
            "\" refused: " + Hex(result));
        value = wxString(Hex(result)).ToStdWstring();
    }
    const std::string script = "window.__vynReply && __vynReply(" + std::to_string(call) + ", " +
                               (qc::Succeeded(result) ? "true" : "false") + ", '" + Encode(value) +
                               "');";
    web_->RunScriptAsync(script);
}

} // namespace vynpage
