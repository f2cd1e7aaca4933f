#pragma once
// The program's dialogs on wxWidgets: message boxes, questions, file and font dialogs, owned by
// the window recorded with SetBoxOwner, used on the UI thread only; and the capture dialogs,
// which any thread may ask for: those calls run on the UI thread while the caller waits.
#include <cstdint>
#include <string>

#include <wx/dialog.h>
#include <wx/weakref.h>

#include "QorvDialogs.h"
#include "frontend/ui/CapturingDlg.h"
#include "frontend/ui/ProgressDlg.h"

namespace qorvpl {

class WxDialogs : public qorv::QorvDialogs {
public:
    WxDialogs();
    ~WxDialogs() override;

    qorv::DialogAnswer MessageBox(const std::wstring &caption, const std::wstring &text,
                                  qorv::DialogButtons buttons, qorv::DialogIcon icon,
                                  qorv::DialogAnswer defaultButton) override;
    qorv::DialogAnswer AskQuestion(const std::wstring &caption, const std::wstring &question,
                                   bool withCancel, qorv::DialogAnswer defaultAnswer) override;
    qorv::DialogAnswer AskChoice(const std::wstring &caption, const std::wstring &question,
                                 const std::wstring &firstLabel,
                                 const std::wstring &secondLabel) override;
    bool OpenFile(const qorv::FileDialogRequest &request, std::wstring &path) override;
    bool SaveFile(const qorv::FileDialogRequest &request, std::wstring &path) override;
    bool ChooseFont(const std::wstring &caption, qorv::FontChoice &font) override;

    // ---- Capture ----
    //! The settings dialog (MovieOptionDlg): 1 Start, 2 Cancel, -1 without an application.
    int CaptureSettings(qorv::CToWMV &capture) override;
    void ShowCapturing(const qorv::CapturingTexts &texts, std::uintptr_t picture,
                       std::function<void(int)> onChoice) override;
    void HideCapturing() override;
    void CloseCapturing() override;
    //! The progress dialog, centred on the picture the capturing panel was last shown beside.
    //! Asked on the UI thread, each step lets the toolkit repaint (and nothing else).
    void ProgressBegin(int steps) override;
    void ProgressStep() override;
    void ProgressEnd() override;
    //! The toolkit's folder chooser, titled `title` (else `prompt`), with `prompt` above the
    //! folders; `current` is preselected when it is an existing folder.
    std::wstring BrowseFolder(const std::wstring &current, const std::wstring &prompt,
                              const std::wstring &title) override;

    //! The panel and the progress dialog while they exist (UI thread only), for tests.
    CapturingDlg *Capturing() const;
    ProgressDlg *Progress() const;

private:
    wxWeakRef<CapturingDlg> m_capturing;
    wxWeakRef<ProgressDlg> m_progress;
    std::uintptr_t m_captureOwner = 0; // the picture the panel was last shown beside
    long long m_lastRepaintMs = 0;
};

//! Moves `dialog`, as it is shown, beside `owner` and below (else above) it and the boxes already
//! shown, never over the middle of the picture (PlaceBoxOffThePicture); nothing while `owner`
//! is null, gone or not on the screen. Every box of the program and the control passes here.
void PlaceOffThePicture(wxDialog &dialog, wxWindow *owner);

//! A filter of the message table ("desc|patterns|…||") as a wxWidgets wildcard: the closing
//! "||" dropped and the blanks after ";" between patterns removed.
std::wstring WxWildcardOf(const std::wstring &filter);

} // namespace qorvpl
