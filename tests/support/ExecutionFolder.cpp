/*
 * Saves and replaces one process-wide environment variable, so overlapping objects must end in
 * reverse order.
 */
#include "ExecutionFolder.h"

#include <cstdlib>

namespace qorvtest {

ExecutionFolder::ExecutionFolder(const std::string &folder) {
    if (const char *value = std::getenv(Variable())) {
        m_had = true;
        // Copied before setenv, which may invalidate the pointer from getenv.
        m_saved = value;
    }
    setenv(Variable(), folder.c_str(), 1);
}

ExecutionFolder::~ExecutionFolder() {
    if (m_had) {
        setenv(Variable(), m_saved.c_str(), 1);
    } else {
        unsetenv(Variable());
    }
}

} // namespace qorvtest
