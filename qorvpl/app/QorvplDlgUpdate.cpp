// The update check, run once after the main window's set-up, on the UI thread.
#include "QorvPlayer.h"
#include "foundation/Log.h"
#include "qorvpl/app/QorvplDlg.h"
#include "frontend/core/Exception.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "frontend/core/VersionCheck.h"

namespace qorvpl {

void CqorvplDlg::OnVersionCheck() {
    // Posted by the set-up: a set-up that failed or a window already closing checks nothing.
    if (m_shutDown || m_initialised != 1)
        return;
    try {
        RunVersionCheck(m_state.checkFlag, m_state.GetCheckUrl(), m_state.GetOnlineUrl(),
                        m_programFolder, [this](const std::wstring &page) {
                            if (!m_opener.Open(page))
                                qorv::Log(__FILE__, __LINE__)(
                                    1, "The web browser could not be started for the "
                                       "download page.");
                        });
    } catch (const Exception &e) {
        ShowWarningText(e.Message());
    } catch (...) {
        // Nothing has been edited yet: the program ends without asking to save.
        ShowErrorMessage(STR_ERR_UNCERTAIN);
        ShutDown();
        Destroy();
    }
}

} // namespace qorvpl
