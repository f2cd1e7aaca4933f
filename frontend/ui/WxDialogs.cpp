#include "frontend/ui/WxDialogs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <wx/dcscreen.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/fontdlg.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
// After msgdlg.h, whose base class it needs.
#include <wx/generic/msgdlgg.h>
#include <wx/thread.h>

#include <gtk/gtk.h>

#include "frontend/core/BoxLines.h"
#include "frontend/core/BoxPlacement.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/ui/MovieOptionDlg.h"
#include "frontend/ui/UiThread.h"

namespace qorvpl {

using qorv::DialogAnswer;
using qorv::DialogButtons;
using qorv::DialogIcon;

namespace {

wxWindow *Owner() {
    return static_cast<wxWindow *>(BoxOwner());
}

//! The modal dialog shown last (the one a folder chooser is asked from), else the box owner.
wxWindow *ModalOwner() {
    wxWindow *found = nullptr;
    for (wxWindow *window : wxTopLevelWindows) {
        auto *dialog = dynamic_cast<wxDialog *>(window);
        if (dialog != nullptr && dialog->IsModal())
            found = dialog;
    }
    return found != nullptr ? found : Owner();
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

//! Lets the toolkit repaint without taking the user's input, which stays queued.
void RepaintNow() {
    if (wxEventLoopBase *loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI);
}

//! The prompt as a line above the chooser's folders, which GTK has no place of its own for.
void AddPrompt(wxDirDialog &dialog, const std::wstring &prompt) {
    GtkWidget *widget = dialog.GetHandle();
    if (prompt.empty() || widget == nullptr || !GTK_IS_DIALOG(widget))
        return;
    GtkWidget *area = gtk_dialog_get_content_area(GTK_DIALOG(widget));
    GtkWidget *label = gtk_label_new(wxString(prompt).utf8_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_show(label);
    gtk_box_pack_start(GTK_BOX(area), label, FALSE, FALSE, 6);
    gtk_box_reorder_child(GTK_BOX(area), label, 0);
}

//! Moves the box beside its owner, off the player's picture, when the owner is on the screen.
void MoveOffThePicture(wxDialog &dialog, wxWindow *owner) {
    if (owner == nullptr || !owner->IsShownOnScreen()) {
        return;
    }
    const int index = wxDisplay::GetFromWindow(owner);
    const wxRect area =
        wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    const wxRect window = owner->GetScreenRect();
    if (window.width <= 1 || window.height <= 1) {
        // Not laid out yet (a control still being placed in its page): placed once it is.
        wxWeakRef<wxDialog> box(&dialog);
        auto done = std::make_shared<bool>(false);
        owner->Bind(wxEVT_SIZE, [box, owner, done](wxSizeEvent &event) {
            event.Skip();
            if (*done || !box || owner->GetSize().x <= 1 || owner->GetSize().y <= 1)
                return;
            *done = true;
            // After the size has reached the server: the screen position is right then.
            owner->CallAfter([box, owner] {
                if (box)
                    MoveOffThePicture(*box, owner);
            });
        });
        return;
    }
    const wxSize size = dialog.GetSize();
    // A box that comes while another waits (a notice handed on after the show started) must
    // not stand exactly over it.
    std::vector<ScreenBox> shown;
    for (wxWindow *other : wxTopLevelWindows) {
        if (other != &dialog && other != owner && dynamic_cast<wxDialog *>(other) != nullptr &&
            other->IsShownOnScreen()) {
            const wxRect r = other->GetScreenRect();
            shown.push_back({r.x, r.y, r.width, r.height});
        }
    }
    const ScreenBox box =
        PlaceBoxOffThePicture({window.x, window.y, window.width, window.height}, size.x, size.y,
                              {area.x, area.y, area.width, area.height}, shown);
    dialog.Move(box.x, box.y);
}

//! The box's text in lines no wider than two thirds of the screen (640 pixels at most): the
//! box takes its longest line's width, and a longer one would be cut at the screen's edge.
std::wstring BoxLinesOf(const std::wstring &text) {
    constexpr int kMostWidth = 640;
    wxWindow *owner = Owner();
    const int index = owner != nullptr ? wxDisplay::GetFromWindow(owner) : wxNOT_FOUND;
    const wxRect area =
        wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    const int width = std::max(160, std::min(kMostWidth, area.width * 2 / 3));
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    return WrapBoxText(text, width, [&dc](const std::wstring &line) {
        return dc.GetTextExtent(wxString(line)).GetWidth();
    });
}

} // namespace

void PlaceOffThePicture(wxDialog &dialog, wxWindow *owner) {
    wxWeakRef<wxWindow> kept(owner);
    dialog.Bind(wxEVT_SHOW, [&dialog, kept](wxShowEvent &event) {
        event.Skip();
        wxWindow *living = kept.get();
        if (event.IsShown() && living != nullptr && !living->IsBeingDeleted()) {
            MoveOffThePicture(dialog, living);
        }
    });
}

namespace {

long ButtonStyle(DialogButtons buttons) {
    switch (buttons) {
    case DialogButtons::Ok:
        return wxOK;
    case DialogButtons::OkCancel:
        return wxOK | wxCANCEL;
    case DialogButtons::YesNo:
        return wxYES_NO;
    case DialogButtons::YesNoCancel:
        return wxYES_NO | wxCANCEL;
    }
    return wxOK;
}

long IconStyle(DialogIcon icon) {
    switch (icon) {
    case DialogIcon::Plain:
        return wxICON_NONE;
    case DialogIcon::Information:
        return wxICON_INFORMATION;
    case DialogIcon::Warning:
        return wxICON_WARNING;
    case DialogIcon::Error:
        return wxICON_ERROR;
    case DialogIcon::Question:
        return wxICON_QUESTION;
    }
    return wxICON_NONE;
}

long DefaultStyle(DialogButtons buttons, DialogAnswer wanted) {
    switch (qorv::DefaultAnswerOf(buttons, wanted)) {
    case DialogAnswer::Cancel:
        return wxCANCEL_DEFAULT;
    case DialogAnswer::No:
        return wxNO_DEFAULT;
    case DialogAnswer::Ok:
        return wxOK_DEFAULT;
    case DialogAnswer::Yes:
        return wxYES_DEFAULT;
    }
    return 0;
}

DialogAnswer AnswerOf(int id) {
    switch (id) {
    case wxID_OK:
        return DialogAnswer::Ok;
    case wxID_YES:
        return DialogAnswer::Yes;
    case wxID_NO:
        return DialogAnswer::No;
    default:
        return DialogAnswer::Cancel;
    }
}

bool RunFileDialog(const qorv::FileDialogRequest &request, long style, std::wstring &path) {
    wxFileDialog dialog(Owner(), request.caption, request.folder, request.fileName,
                        WxWildcardOf(request.filter), style);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    std::wstring chosen = dialog.GetPath().ToStdWstring();
    if ((style & wxFD_SAVE) && !request.defaultExtension.empty()) {
        const std::size_t slash = chosen.find_last_of(L'/');
        const std::size_t dot = chosen.find_last_of(L'.');
        if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
            chosen += L"." + request.defaultExtension;
    }
    path = chosen;
    return true;
}

} // namespace

DialogAnswer WxDialogs::MessageBox(const std::wstring &caption, const std::wstring &text,
                                   DialogButtons buttons, DialogIcon icon,
                                   DialogAnswer defaultButton) {
    // A box of the toolkit's own, which can be placed: the system's stands over the middle of
    // the player's window, on the faces, for as long as it waits while the show plays.
    wxGenericMessageDialog dialog(Owner(), BoxLinesOf(text), caption,
                                  ButtonStyle(buttons) | IconStyle(icon) |
                                      DefaultStyle(buttons, defaultButton));
    PlaceOffThePicture(dialog, Owner());
    return AnswerOf(dialog.ShowModal());
}

DialogAnswer WxDialogs::AskQuestion(const std::wstring &caption, const std::wstring &question,
                                    bool withCancel, DialogAnswer defaultAnswer) {
    const DialogButtons buttons = withCancel ? DialogButtons::YesNoCancel : DialogButtons::YesNo;
    return MessageBox(caption, question, buttons, DialogIcon::Question, defaultAnswer);
}

DialogAnswer WxDialogs::AskChoice(const std::wstring &caption, const std::wstring &question,
                                  const std::wstring &firstLabel, const std::wstring &secondLabel) {
    wxGenericMessageDialog dialog(Owner(), BoxLinesOf(question), caption,
                                  wxYES_NO | wxICON_QUESTION);
    dialog.SetYesNoLabels(wxString(firstLabel), wxString(secondLabel));
    PlaceOffThePicture(dialog, Owner());
    return AnswerOf(dialog.ShowModal());
}

bool WxDialogs::OpenFile(const qorv::FileDialogRequest &request, std::wstring &path) {
    return RunFileDialog(request, wxFD_OPEN | wxFD_FILE_MUST_EXIST, path);
}

bool WxDialogs::SaveFile(const qorv::FileDialogRequest &request, std::wstring &path) {
    return RunFileDialog(request,
                         wxFD_SAVE | (request.confirmOverwrite ? wxFD_OVERWRITE_PROMPT : 0), path);
}

bool WxDialogs::ChooseFont(const std::wstring &caption, qorv::FontChoice &font) {
    const int tenths = font.pointTenths > 0 ? font.pointTenths : font.pointSize * 10;
    wxFontData data;
    wxFontInfo info(tenths > 0 ? tenths / 10.0 : 10.0);
    info.FaceName(font.face).Bold(font.bold).Italic(font.italic);
    data.SetInitialFont(wxFont(info));
    data.EnableEffects(false);
    wxFontDialog dialog(Owner(), data);
    if (!caption.empty())
        dialog.SetTitle(caption);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    if (!chosen.IsOk())
        return false;
    // GTK sizes are fractional: kept to tenths of a point.
    const int chosenTenths =
        std::max(1, static_cast<int>(std::lround(chosen.GetFractionalPointSize() * 10.0)));
    font.face = chosen.GetFaceName().ToStdWstring();
    font.pointTenths = chosenTenths;
    font.pointSize = chosenTenths / 10;
    font.bold = chosen.GetWeight() >= wxFONTWEIGHT_BOLD;
    font.italic = chosen.GetStyle() == wxFONTSTYLE_ITALIC;
    return true;
}

WxDialogs::WxDialogs() = default;

WxDialogs::~WxDialogs() {
    // Windows belong to the UI thread; elsewhere they go with the application.
    if (!wxThread::IsMain())
        return;
    if (m_capturing) {
        m_capturing->DropReceiver();
        m_capturing->Destroy();
    }
    if (m_progress)
        m_progress->Destroy();
}

int WxDialogs::CaptureSettings(qorv::CToWMV &capture) {
    int result = -1;
    RunOnUiThread([&] {
        MovieOptionDlg dialog(Owner(), capture);
        result = dialog.ShowModal();
    });
    return result;
}

void WxDialogs::ShowCapturing(const qorv::CapturingTexts &texts, std::uintptr_t picture,
                              std::function<void(int)> onChoice) {
    RunOnUiThread([&] {
        if (!m_capturing)
            m_capturing = new CapturingDlg(Owner());
        m_captureOwner = picture;
        m_capturing->ShowFor(texts, picture, std::move(onChoice));
    });
}

void WxDialogs::HideCapturing() {
    RunOnUiThread([&] {
        if (m_capturing)
            m_capturing->Hide();
    });
}

void WxDialogs::CloseCapturing() {
    RunOnUiThread([&] {
        if (!m_capturing)
            return;
        m_capturing->DropReceiver();
        m_capturing->Hide();
        m_capturing->Destroy();
        m_capturing = nullptr;
    });
}

void WxDialogs::ProgressBegin(int steps) {
    RunOnUiThread([&] {
        if (m_progress)
            m_progress->Destroy();
        m_progress = new ProgressDlg(Owner(), m_captureOwner, steps);
        m_progress->Show();
        m_progress->Raise();
    });
    if (wxThread::IsMain()) {
        RepaintNow();
        m_lastRepaintMs = NowMs();
    }
}

void WxDialogs::ProgressStep() {
    RunOnUiThread([&] {
        if (m_progress)
            m_progress->Step();
    });
    // Encoding on the UI thread: repaint now and then, as nothing else will.
    const int kRepaintEveryMs = 30;
    if (wxThread::IsMain() && NowMs() - m_lastRepaintMs >= kRepaintEveryMs) {
        RepaintNow();
        m_lastRepaintMs = NowMs();
    }
}

void WxDialogs::ProgressEnd() {
    RunOnUiThread([&] {
        if (!m_progress)
            return;
        m_progress->Hide();
        m_progress->Destroy();
        m_progress = nullptr;
    });
}

std::wstring WxDialogs::BrowseFolder(const std::wstring &current, const std::wstring &prompt,
                                     const std::wstring &title) {
    std::wstring chosen;
    RunOnUiThread([&] {
        // GTK's chooser takes the message as its title and keeps its own Cancel label.
        wxDirDialog dialog(ModalOwner(), title.empty() ? prompt : title, wxEmptyString,
                           wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (!current.empty() && wxDirExists(current))
            dialog.SetPath(current);
        AddPrompt(dialog, prompt);
        if (dialog.ShowModal() == wxID_OK)
            chosen = dialog.GetPath().ToStdWstring();
    });
    return chosen;
}

CapturingDlg *WxDialogs::Capturing() const {
    return m_capturing.get();
}

ProgressDlg *WxDialogs::Progress() const {
    return m_progress.get();
}

std::wstring WxWildcardOf(const std::wstring &filter) {
    std::wstring text = filter;
    while (!text.empty() && text.back() == L'|')
        text.pop_back();
    // Patterns sit in every second part; GTK takes "a;b", not "a; b".
    std::wstring out;
    int part = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'|')
            ++part;
        out += c;
        if (c == L';' && part % 2 == 1)
            while (i + 1 < text.size() && text[i + 1] == L' ')
                ++i;
    }
    return out;
}

} // namespace qorvpl
