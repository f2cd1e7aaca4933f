#pragma once
// Dialogs answered from a file, for tests of the program: QORVPL_DIALOGS names a folder whose
// "answers" file gives one answer a line, in order; every dialog shown is appended to
// "shown.log" there as kind<TAB>owner<TAB>caption<TAB>text (UTF-8; line breaks written "\n",
// tabs "\t", backslashes "\\"). With no answer left a dialog logs "unanswered" and is
// cancelled, so nothing ever waits.
//
// Answers: a box takes OK, Cancel, Yes or No (any case); a two-button question Yes (or the
// first label), No (or the second label) or Cancel; a file dialog the full path or Cancel; the
// font dialog "face<TAB>points" or Cancel. Anything else cancels.
#include <memory>
#include <string>

#include "QorvDialogs.h"

namespace qorvpl {

class ScriptedDialogs : public qorv::QorvDialogs {
public:
    explicit ScriptedDialogs(const std::string &folder);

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

private:
    //! Logs the dialog and takes the next answer; false when none is left.
    bool Next(const char *kind, const std::wstring &caption, const std::wstring &text,
              std::wstring &answer);
    void Append(const std::string &line);

    std::string m_folder;
    std::size_t m_used = 0; // answers taken so far
};

} // namespace qorvpl
