#pragma once
// What the archive reader and writer need from the rest of the engine and from the system,
// gathered in one place: the log, the configuration store, the random generator, text and path
// helpers, and the few file-system queries that keep extraction to what it made itself.
#include <cstdio>
#include <ctime>

#include "foundation/QorvTypes.h"

namespace qorv {

//! Writes one ERROR line to the engine log.
void UnZipLogErrorText(const CSTRING &text);

//! A message without arguments is logged as it stands.
inline void UnZipLogError(const CHAR8 *text) {
    UnZipLogErrorText(text);
}

template <class... Args> void UnZipLogError(const CHAR8 *format, Args... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    if (n < 0)
        return;
    CSTRING text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(&text[0], text.size(), format, args...);
    text.resize(static_cast<std::size_t>(n));
    UnZipLogErrorText(text);
}

//! The configuration store's narrow temporary folder and extraction count; false without store.
bool UnZipConfiguredFolder(CSTRING &temporaryFolder, int &extractCount);

//! The engine's 15-bit pseudo-random generator.
int UnZipRandom();

//! "\" (and the yen sign) become "/".
WSTRING UnZipSlashSeparators(const WSTRING &path);

//! Equal after lower-casing both.
bool UnZipEqualsIgnoreCase(const WSTRING &a, const WSTRING &b);

//! What a Shift-JIS path names on disk, links not followed.
enum class UnZipPathKind { Missing, Folder, File, Other };
UnZipPathKind UnZipPathKindOf(const CSTRING &path);

//! Makes one folder level; false when it could not be made.
bool UnZipMakeFolder(const CSTRING &path);

//! Deletes a file or link (never what a link points to).
void UnZipRemoveFile(const CSTRING &path);

//! Deletes a folder when it is empty and not a link.
void UnZipRemoveEmptyFolder(const CSTRING &path);

//! What the writer needs to know of a source file.
struct UnZipFileInfo {
    bool regular = false; //!< a regular file (links followed)
    std::uint64_t size = 0;
    std::time_t lastWrite = 0;
    bool ownerWritable = true;
};
bool UnZipStatFile(const WSTRING &path, UnZipFileInfo &info);

//! Local broken-down time of a calendar time.
bool UnZipLocalTime(std::time_t time, std::tm &local);

} // namespace qorv
