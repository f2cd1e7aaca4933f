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
};

} // namespace qorv
