#pragma once
// The private folders that captures keep their frames and recording in. Each is named
// "vyn-capture-PID-XXXXXX" and locked by this process while its capture lives, so that one a
// process left when it was killed is removed by the next capture made beside it. One still
// here when the process ends or the engine is unloaded (a host that returns from main during
// a capture) is removed then, and told.
#include <string>

namespace qorv {

class CaptureFolders {
public:
    //! Removes what captures of processes now gone left in `parent`, then makes a new folder
    //! of ours there (mode 0700; `parent` must be able to hold it) and locks it. Its path (no
    //! final "/"), or empty with the reason.
    static std::string Make(const std::string &parent, std::string &reason);
    //! Removes a folder Make gave, with all it holds, and lets its lock go.
    static void Remove(const std::string &path);
};

} // namespace qorv
