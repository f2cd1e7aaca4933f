#pragma once
// Points the engine's execution folder (where it reads VynConfig.xml and Fonts.xml) at a test's
// own folder for the object's life, and puts the variable back as it was afterwards.
#include <string>

namespace qorvtest {

class ExecutionFolder {
public:
    explicit ExecutionFolder(const std::string &folder);
    ~ExecutionFolder();
    ExecutionFolder(const ExecutionFolder &) = delete;
    ExecutionFolder &operator=(const ExecutionFolder &) = delete;

    //! The variable's name, for child processes.
    static const char *Variable() { return "QORV_EXECUTION_FOLDER"; }

private:
    bool m_had = false;
    std::string m_saved;
};

} // namespace qorvtest
