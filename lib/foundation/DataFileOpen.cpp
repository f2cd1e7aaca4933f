#include "foundation/DataFileOpen.h"

#include <mutex>
#include <utility>

#include "foundation/Log.h"
#include "foundation/LogQuiet.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

// The rows of 7.4 to 7.6, by refusal.
unsigned int MessageOf(platform::ReadRefusal refusal) {
    switch (refusal) {
    case platform::ReadRefusal::Folder:
        return 4;
    case platform::ReadRefusal::NotAFile:
        return 5;
    case platform::ReadRefusal::Unreadable:
        return 6;
    case platform::ReadRefusal::Failed:
        return 7;
    case platform::ReadRefusal::None:
    case platform::ReadRefusal::Missing:
    case platform::ReadRefusal::Address: // its download told why it gave no file
        break;
    }
    return 0;
}

// The last refusal told: a line's readers (a size check, a look at the head, the load) each
// open the file, and the line is told of it once.
std::mutex g_toldLock;
int g_toldLine = -1;
std::string g_toldName;

bool TellOnce(const std::string &name) {
    // A held line may never be told (a read ahead that is not taken): it counts for nothing.
    if (LogQuiet::Holding())
        return true;
    const int line = Log::ScriptLineScope::Line();
    std::lock_guard<std::mutex> hold(g_toldLock);
    if (line != 0 && line == g_toldLine && name == g_toldName)
        return false;
    g_toldLine = line;
    g_toldName = name;
    return true;
}

} // namespace

void TellReadRefusal(platform::ReadRefusal refusal, const CHAR8 *reader, const std::string &name) {
    const unsigned int message = MessageOf(refusal);
    if (message == 0 || !TellOnce(name))
        return;
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_FILESEARCH, message),
                            Log::GetMessageString(E_VYN_CLASS_FILESEARCH, message),
                            reader != nullptr ? reader : "File", name.c_str());
}

platform::ReadDescriptor OpenDataFile(const std::string &systemPath, const CHAR8 *reader,
                                      const CHAR8 *name) {
    platform::ReadDescriptor file(systemPath);
    if (!file.IsOpen())
        TellReadRefusal(file.Refusal(), reader, name != nullptr ? std::string(name) : systemPath);
    return file;
}

platform::ReadRefusal DataFileRefusal(const CHAR8 *path, const CHAR8 *reader) {
    if (path == nullptr || path[0] == '\0')
        return platform::ReadRefusal::Missing;
    return OpenDataFile(platform::SystemPathNarrow(path), reader, path).Refusal();
}

} // namespace qorv
