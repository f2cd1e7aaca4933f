// Services the player hands to its hosts beside playback: archive readers and the content
// collector it owns, the log paths, text conversion and encodings, and its window.
#include "QorvPlayer.h"

#include <cstring>

#include "CollectContents.h"
#include "UnZip.h"
#include "foundation/CaughtCall.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvBase.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "platform/CodePage.h"
#include "script/Parser.h"

namespace qorv {

namespace {

//! An encoding not given reads as Shift-JIS.
E_TYPE_ENCODE GivenOrSjis(E_TYPE_ENCODE encoding) {
    return encoding == E_TYPE_ENCODE_NONE ? E_TYPE_ENCODE_SJIS : encoding;
}

} // namespace

UnZip *QorvPlayer::getUnZipFunction() try {
    // The count names the new reader's folder, so it never shares one with the reader kept.
    ConfigData *config = ConfigData::GetInstance();
    if (config != nullptr) {
        config->IncrementExtractCount();
    }
    UnZip *&slot = m_archiveToggle != 0 ? m_archiveReader2 : m_archiveReader1;
    delete slot;
    slot = nullptr;
    slot = new UnZip;
    // Flipped only once the reader exists: a failed construction keeps the other slot.
    m_archiveToggle = m_archiveToggle != 0 ? 0 : 1;
    return slot;
} catch (...) {
    return Caught(__func__, nullptr);
}

CollectContents *QorvPlayer::getCollectContentsFunction() try {
    delete m_contentCollector;
    m_contentCollector = nullptr;
    // Large (it holds a parser): on the heap only.
    m_contentCollector = new CollectContents;
    return m_contentCollector;
} catch (...) {
    return Caught(__func__, nullptr);
}

const WCS16 *QorvPlayer::getScriptFileInBomFile(const WCS16 *path) {
    // Checked first: any other archive must not take a reader slot.
    if (path == nullptr || !HasExtensionW(path, L".bom")) {
        return nullptr;
    }
    UnZip *reader = getUnZipFunction();
    if (!reader->ExtractZipFile(path, false, 1)) {
        return nullptr;
    }
    static const WCS16 *const kScriptExtensions[] = {L".qorv3", L".qorv", L".fis", L".txt"};
    for (const WCS16 *extension : kScriptExtensions) {
        const WCS16 *found = reader->FindFileFromExtractedByExtension(extension);
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

const WCS16 *QorvPlayer::getLogFilePath() const try {
    m_logFilePath = Log::GetFilePathW();
    return m_logFilePath.c_str();
} catch (...) {
    return Caught(__func__, nullptr);
}

const WCS16 *QorvPlayer::getLogProblem() const try {
    const CSTRING problem = Log::GetProblem();
    m_logProblem.clear();
    platform::CodePage::ToWide(platform::CodePage::kUtf8, problem.data(), problem.size(),
                               m_logProblem);
    return m_logProblem.c_str();
} catch (...) {
    return Caught(__func__, nullptr);
}

const WCS16 *QorvPlayer::getLogOutputPath() const try {
    ConfigData *config = ConfigData::GetInstance();
    return config != nullptr ? config->GetLogOutputPathW() : nullptr;
} catch (...) {
    return Caught(__func__, nullptr);
}

CHAR8 *QorvPlayer::ConvertUnicodeToSjis(const WCS16 *text) try {
    if (text == nullptr) {
        SysSetLastError(kSysErrorBadArguments);
        return nullptr;
    }
    CSTRING converted;
    if (!ConvertWideToSjis(text, converted)) {
        return nullptr;
    }
    CHAR8 *copy = new CHAR8[converted.size() + 1];
    std::memcpy(copy, converted.c_str(), converted.size() + 1);
    return copy;
} catch (...) {
    return Caught(__func__, nullptr);
}

E_TYPE_ENCODE QorvPlayer::getScriptEncoding() const noexcept {
    return GivenOrSjis(m_mainEncoding);
}

E_TYPE_ENCODE QorvPlayer::getScriptEncoding(void *object) try {
    if (object == nullptr) {
        return E_TYPE_ENCODE_SJIS;
    }
    return GivenOrSjis(static_cast<const QorvBase *>(object)->GetTypeEncode());
} catch (...) {
    return Caught(__func__, E_TYPE_ENCODE_SJIS);
}

E_TYPE_ENCODE QorvPlayer::getScriptEncoding(const CHAR8 *text) const try {
    // Only the auxiliary parser: the playing one holds the header of the running script.
    if (m_auxiliaryParser == nullptr || text == nullptr ||
        !m_auxiliaryParser->AnalyzeScriptHeaderC(text)) {
        return E_TYPE_ENCODE_SJIS;
    }
    return GivenOrSjis(m_auxiliaryParser->GetScriptEncoding());
} catch (...) {
    return Caught(__func__, E_TYPE_ENCODE_SJIS);
}

std::uintptr_t QorvPlayer::getWindowHandle() const noexcept {
    return m_childWindow;
}

E_TYPE_ARGUMENT_CODE QorvPlayer::getTypeArgumentCode() noexcept {
    return E_TYPE_ARGUMENT_CODE_WIDE;
}

} // namespace qorv
