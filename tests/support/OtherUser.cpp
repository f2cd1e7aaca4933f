/*
 * Runs shell commands under a second uid and gid by way of setpriv.
 */
#include "OtherUser.h"

namespace qorvtest {

std::vector<std::string> OtherUserArgs(const std::string &command) {
    const std::string id = std::to_string(kOtherUser);
    // The "--" ends setpriv's own options; command stays one argument, which sh parses.
    return {"--reuid", id, "--regid", id, "--clear-groups", "--", "sh", "-c", command};
}

ProcessResult AsOtherUser(const std::string &command) {
    return RunProcess("setpriv", OtherUserArgs(command));
}

} // namespace qorvtest
