#pragma once
// The program's dialogs on wxWidgets: message boxes, questions, file and font dialogs, owned by
// the window recorded with SetBoxOwner. Used on the UI thread only.
#include <string>

#include "QorvDialogs.h"

namespace qorvpl {

class WxDialogs : public qorv::QorvDialogs {
public:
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
};

//! A filter of the message table ("desc|patterns|…||") as a wxWidgets wildcard: the closing
//! "||" dropped and the blanks after ";" between patterns removed.
std::wstring WxWildcardOf(const std::wstring &filter);

} // namespace qorvpl
