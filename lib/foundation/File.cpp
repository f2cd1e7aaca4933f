#include "foundation/File.h"

#include "foundation/DataFileOpen.h"
#include "foundation/QorvException.h"
#include "foundation/StringHelpers.h"
#include "foundation/TextEncoding.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"

namespace qorv {

File::File() {}

File::File(const WCS16 *name, std::ios_base::openmode mode) {
    QORV_TRY
    open(name, mode);
    QORV_CATCH("File::File(const WCS16* name, std::ios_base::openmode mode)")
}

File::File(const CHAR8 *name, std::ios_base::openmode mode) {
    QORV_TRY
    open(name, mode);
    QORV_CATCH("File::File(const CHAR8* name, std::ios_base::openmode mode)")
}

// A destructor must not throw; closing reports nothing either way.
File::~File() {
    close();
}

void File::open(const WCS16 *name, std::ios_base::openmode mode) {
    QORV_TRY
    WSTRING wide(name ? name : L"");
    ReplaceYenWithBackslashW(wide);
    OpenSystemPath(name ? platform::SystemPath(wide) : std::string(), mode);
    QORV_CATCH("File::open(const WCS16* name, std::ios_base::openmode mode)")
}

void File::open(const CHAR8 *name, std::ios_base::openmode mode) {
    QORV_TRY
    WSTRING wide;
    if (name)
        wide = platform::NarrowPathToWide(name);
    ReplaceYenWithBackslashW(wide);
    OpenSystemPath(name ? platform::SystemPath(wide) : std::string(), mode);
    QORV_CATCH("File::open(const CHAR8* name, std::ios_base::openmode mode)")
}

void File::close() {
    if (is_open())
        std::basic_fstream<char>::close();
    m_checked = platform::ReadDescriptor();
}

void File::OpenSystemPath(const std::string &path, std::ios_base::openmode mode) {
    m_checked = platform::ReadDescriptor();
    m_refusal = platform::ReadRefusal::Missing;
    if (path.empty()) {
        setstate(std::ios_base::failbit);
        return;
    }
    if ((mode & std::ios_base::out) == 0) {
        // A read opens the name once, without waiting, and only a regular file; the stream then
        // opens that very file through its descriptor's name.
        m_checked = OpenDataFile(path, "File");
        m_refusal = m_checked.Refusal();
        if (!m_checked.IsOpen()) {
            setstate(std::ios_base::failbit);
            return;
        }
        std::basic_fstream<char>::open(m_checked.Path(), mode);
        if (!is_open()) {
            m_checked = platform::ReadDescriptor();
            m_refusal = platform::ReadRefusal::Failed;
        }
        return;
    }
    // A folder opens as a stream here; the original platform refuses it, and so do we.
    if (platform::IsFolder(path)) {
        setstate(std::ios_base::failbit);
        return;
    }
    std::basic_fstream<char>::open(path, mode);
}

} // namespace qorv
