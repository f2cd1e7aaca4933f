#pragma once
// Dialogs answered from a file, for tests of the program: QORVPL_DIALOGS names a folder whose
// "answers" file gives one answer a line, in order; every dialog shown is appended to
// "shown.log" there as kind<TAB>owner<TAB>caption<TAB>text (UTF-8; line breaks written "\n",
// tabs "\t", backslashes "\\"); a two-button question adds <TAB>first label<TAB>second label. With
// no answer left a dialog logs "unanswered" and is cancelled, so nothing ever waits.
//
// Answers: a box takes OK, Cancel, Yes or No (any case); a two-button question Yes (or the
// first label), No (or the second label) or Cancel; a file dialog the full path or Cancel; the
// font dialog "face<TAB>points", "face,size,bold,italic" (size in points with up to one
// decimal kept, rounded; the flags "1", "bold" and "italic" may be left out) or Cancel; the
// folder chooser a folder or Cancel. Anything else cancels.
//
// Capture: the settings dialog takes Start or Cancel; Start may be followed by a tab and the
// ids of the controls clicked before it ("Start<TAB>1000 1003"), and it is logged with the
// labels of the buttons checked when it opens. The capturing panel takes Save (or 1) or Cancel
// (or 2), chosen from a thread of its own after the milliseconds that may follow a tab, or Wait;
// it chooses nothing when unanswered, and closing it drops a choice not yet made.
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "QorvDialogs.h"

namespace qorvpl {

class ScriptedDialogs : public qorv::QorvDialogs {
public:
    explicit ScriptedDialogs(const std::string &folder);
    ~ScriptedDialogs() override;

    //! The scripted dialogs of the folder in QORVPL_DIALOGS, or null when it is unset or empty.
    static std::unique_ptr<ScriptedDialogs> FromEnvironment();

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
    std::wstring BrowseFolder(const std::wstring &current, const std::wstring &prompt,
                              const std::wstring &title) override;

    int CaptureSettings(qorv::CToWMV &capture) override;
    void ShowCapturing(const qorv::CapturingTexts &texts, std::uintptr_t picture,
                       std::function<void(int)> onChoice) override;
    void CloseCapturing() override;

private:
    //! Drops a panel choice not yet made and waits for its thread.
    void DropChoice();

    //! Logs the dialog (with `more` fields after its text) and takes the next answer; false
    //! when none is left.
    bool Next(const char *kind, const std::wstring &caption, const std::wstring &text,
              std::wstring &answer, std::initializer_list<std::wstring> more = {});
    void Append(const std::string &line);

    std::string m_folder;
    std::size_t m_used = 0; // answers taken so far

    // The capturing panel's choice to come.
    std::thread m_chooser;
    std::mutex m_choiceMutex;
    std::condition_variable m_choiceDropped;
    bool m_dropChoice = false;
};

} // namespace qorvpl
