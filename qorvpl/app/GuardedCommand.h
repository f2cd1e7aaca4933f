#pragma once
// Guarded: runs a handler of a user's command; a failure is shown and the window stays, with
// the editor's text.
#include <string>

#include "foundation/QorvException.h"
#include "platform/CodePage.h"
#include "frontend/core/Exception.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"

namespace qorvpl {

template <typename Handler> void Guarded(Handler handler) {
    try {
        handler();
    } catch (const Exception &e) {
        ShowWarningText(e.Message());
    } catch (const qorv::QorvException &e) {
        std::wstring text;
        const char *message = e.GetMessage();
        if (message != nullptr)
            qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kShiftJis, message,
                                             std::char_traits<char>::length(message), text);
        ShowWarningText(text);
    } catch (...) {
        ShowErrorMessage(STR_ERR_UNCERTAIN);
    }
}

} // namespace qorvpl
