#pragma once
// The dialogs of a process without a screen or a host's own: each box is written to the engine
// log and answered with its default button at once.
#include "QorvDialogs.h"

namespace qorv {

class HeadlessDialogs : public QorvDialogs {
public:
    DialogAnswer MessageBox(const WSTRING &caption, const WSTRING &text, DialogButtons buttons,
                            DialogIcon icon, DialogAnswer defaultButton) override;
    DialogAnswer AskQuestion(const WSTRING &caption, const WSTRING &question, bool withCancel,
                             DialogAnswer defaultAnswer) override;
    //! The dialogs that have no default button answer Cancel.
    DialogAnswer AskChoice(const WSTRING &caption, const WSTRING &question,
                           const WSTRING &firstLabel, const WSTRING &secondLabel) override;
    bool OpenFile(const FileDialogRequest &request, WSTRING &path) override;
    bool SaveFile(const FileDialogRequest &request, WSTRING &path) override;
    bool ChooseFont(const WSTRING &caption, FontChoice &font) override;
};

} // namespace qorv
