/*
 * Chooses one set of dialogs, scripted before the caller's before WxDialogs, and registers it with
 * QorvDialogs for this object's lifetime.
 */
#include "frontend/ui/ProgramDialogs.h"

#include "frontend/core/ScriptedDialogs.h"
#include "frontend/ui/WxDialogs.h"

namespace qorvpl {

ProgramDialogs::ProgramDialogs(std::unique_ptr<qorv::QorvDialogs> windowed) {
    std::unique_ptr<ScriptedDialogs> scripted = ScriptedDialogs::FromEnvironment();
    m_scripted = scripted != nullptr;
    if (scripted)
        m_dialogs = std::move(scripted);
    else if (windowed)
        m_dialogs = std::move(windowed);
    else
        m_dialogs.reset(new WxDialogs());
    qorv::QorvDialogs::Set(m_dialogs.get());
}

// Clears the registration only if it is still this object's, so dialogs installed since stay.
ProgramDialogs::~ProgramDialogs() {
    if (&qorv::QorvDialogs::Get() == m_dialogs.get())
        qorv::QorvDialogs::Set(nullptr);
}

} // namespace qorvpl
