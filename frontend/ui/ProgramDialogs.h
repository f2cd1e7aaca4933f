#pragma once
// Installs the program's dialogs for as long as the object lives: the scripted ones when
// QORVPL_DIALOGS names a folder (tests), else the wxWidgets ones (or a front end's own).
#include <memory>

#include "QorvDialogs.h"

namespace qorvpl {

class ProgramDialogs {
public:
    //! `windowed` serves when no scripted dialogs are asked for; null: the program's own.
    explicit ProgramDialogs(std::unique_ptr<qorv::QorvDialogs> windowed = nullptr);
    ~ProgramDialogs();
    ProgramDialogs(const ProgramDialogs &) = delete;
    ProgramDialogs &operator=(const ProgramDialogs &) = delete;

    //! True when the answers come from QORVPL_DIALOGS.
    bool Scripted() const { return m_scripted; }

private:
    std::unique_ptr<qorv::QorvDialogs> m_dialogs;
    bool m_scripted = false;
};

} // namespace qorvpl
