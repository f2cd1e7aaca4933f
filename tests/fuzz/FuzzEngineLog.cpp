/*
 * Sets the engine log up in a folder of its own and later empties it by counting calls.
 */
#include "FuzzEngineLog.h"

#include <sys/stat.h>

#include "FuzzSupport.h"
#include "foundation/Log.h"

#include <string>

namespace qorvfuzz {

void StartEngineLog() {
    const std::string folder = PrivateFolder() + "log/";
    mkdir(folder.c_str(), 0700);
    qorv::Log::SetDir(folder);
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetLevel(5);
    qorv::Log::Clear();
}

void KeepEngineLogSmall() {
    static unsigned inputs = 0;
    // Clears at calls 256, 512 and so on.
    if (++inputs % 256 == 0)
        qorv::Log::Clear();
}

} // namespace qorvfuzz
