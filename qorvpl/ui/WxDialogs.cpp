/*
 * Turns the program's own dialog requests into wxWidgets modal dialogs, and the ids these return
 * back into its answers. Message boxes and questions map buttons, icon and default to style flags,
 * while opening and saving share one file dialog routine. Each dialog blocks until it is closed,
 * and the caller's path or font is written only on acceptance, so a cancelled call leaves it as it
 * was.
 */
#include "qorvpl/ui/WxDialogs.h"

#include <wx/filedlg.h>
#include <wx/fontdlg.h>
#include <wx/msgdlg.h>

#include "qorvpl/core/MessageBoxes.h"

namespace qorvpl {

using qorv::DialogAnswer;
using qorv::DialogButtons;
using qorv::DialogIcon;

namespace {

// The cast is unchecked, so the recorded owner has to be a wxWindow.
wxWindow *Owner() {
    return static_cast<wxWindow *>(BoxOwner());
}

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
    case DialogIcon::None:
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

// DefaultAnswerOf first settles which button is the default for this set; only its result is
// turned into a flag.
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
    // A box dismissed with its cancel id lands here, as does any id not listed above.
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
        // A dot counts as an extension only after the last slash: with default txt, /home/a.b/song
        // becomes /home/a.b/song.txt, while /home/a.b/song.old stays.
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
    wxMessageDialog dialog(Owner(), text, caption,
                           ButtonStyle(buttons) | IconStyle(icon) |
                               DefaultStyle(buttons, defaultButton));
    return AnswerOf(dialog.ShowModal());
}

DialogAnswer WxDialogs::AskQuestion(const std::wstring &caption, const std::wstring &question,
                                    bool withCancel, DialogAnswer defaultAnswer) {
    const DialogButtons buttons = withCancel ? DialogButtons::YesNoCancel : DialogButtons::YesNo;
    return MessageBox(caption, question, buttons, DialogIcon::Question, defaultAnswer);
}

DialogAnswer WxDialogs::AskChoice(const std::wstring &caption, const std::wstring &question,
                                  const std::wstring &firstLabel, const std::wstring &secondLabel) {
    wxMessageDialog dialog(Owner(), question, caption, wxYES_NO | wxICON_QUESTION);
    // The labels change the wording only: the first still answers Yes and the second No.
    dialog.SetYesNoLabels(wxString(firstLabel), wxString(secondLabel));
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
    wxFontData data;
    // A size of 0 or less is replaced by 10 points, since a font needs a positive size.
    wxFontInfo info(font.pointSize > 0 ? font.pointSize : 10);
    data.SetInitialFont(wxFont(info.FaceName(font.face)));
    wxFontDialog dialog(Owner(), data);
    if (!caption.empty())
        dialog.SetTitle(caption);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    // Checked before the caller's font is touched, so face and size change together or not at all.
    if (!chosen.IsOk())
        return false;
    font.face = chosen.GetFaceName().ToStdWstring();
    font.pointSize = chosen.GetPointSize();
    return true;
}

std::wstring WxWildcardOf(const std::wstring &filter) {
    std::wstring text = filter;
    // Drops every closing bar, not just two; a filter made of bars alone ends up empty.
    while (!text.empty() && text.back() == L'|')
        text.pop_back();
    // Patterns sit in every second part; GTK takes "a;b", not "a; b".
    std::wstring out;
    // Counts the bars passed, so odd parts are patterns: "Text; all|*.txt; *.log||" becomes "Text;
    // all|*.txt;*.log", with the blank in the description kept.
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
