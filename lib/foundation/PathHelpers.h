#pragma once
// Path splitting and the extension tests that sort data files. A separator is "\" or "/";
// narrow paths are UTF-8 or Shift-JIS (as the path layer reads them) and are scanned by
// characters, so a double-byte character whose second byte is 0x5C is never taken for a
// separator. Results are returned in strings.
#include "foundation/QorvTypes.h"

#include <cstddef>

namespace qorv {

//! The text from the path's last "." (dot included; folders count) to the end; false for an
//! empty path or one without ".".
bool GetExtensionW(const WCS16 *path, WSTRING &result);
bool GetExtensionA(const CHAR8 *path, CSTRING &result);

//! The part after the last separator, without its extension (from its last ".") unless
//! `keepExtension`; false for a null path.
bool GetBaseNameW(const WCS16 *path, WSTRING &result, bool keepExtension);
bool GetBaseNameA(const CHAR8 *path, CSTRING &result, bool keepExtension);

//! The part after the last separator, extension kept.
void GetFileNameW(const WCS16 *path, WSTRING &result);
void GetFileNameA(const CHAR8 *path, CSTRING &result);

//! The path up to and including its last separator (empty when it has none). With
//! `pathMayBeFolder`, a path that is no readable file is the folder itself. False for an empty
//! path.
bool GetFolderOfPathW(const WCS16 *path, WSTRING &result, bool pathMayBeFolder);
bool GetFolderOfPathA(const CHAR8 *path, CSTRING &result, bool pathMayBeFolder);

//! `folder` followed by `name`, each read as the path layer reads a narrow path (a folder in
//! UTF-8, a name from a Shift-JIS file): the result is one encoding, UTF-8 when either part
//! goes beyond ASCII.
CSTRING JoinNarrowPath(const CSTRING &folder, const CSTRING &name);

//! The parent of a folder path that ends in a separator, with a trailing separator; false when
//! a cut finds no separator.
bool GetParentFolderW(const WCS16 *folder, WSTRING &result);
bool GetParentFolderA(const CHAR8 *folder, CSTRING &result);

//! Removes every occurrence of the base folder from the path, then gives the base folder
//! followed by the rest up to and including its first separator; false when the path is empty
//! or the rest has no separator.
bool GetTopFolderUnderA(const CHAR8 *path, const CHAR8 *baseFolder, CSTRING &result);

//! The file path made full in the folder of the reference path (itself made full; a path that
//! is no readable file counts as a folder). Lexical: the current folder is neither read for an
//! absolute reference nor changed. Returns the length including a terminator (0 on failure) and
//! stores the path ("/" separators) when `result` is given.
std::size_t GetFullPathInFolder(const WCS16 *referencePath, const WCS16 *filePath, WSTRING *result);

//! The folder of the path's full form (the full path itself when it is no readable file);
//! returns the length including a terminator, 0 on failure.
std::size_t GetFullFolderPath(const WCS16 *path, WSTRING *result);

//! The file name's extension equals `extension` (a missing leading "." is added) after both are
//! lower-cased; false when either is empty or the name has no ".".
bool HasExtensionW(const WCS16 *fileName, const WCS16 *extension);
bool HasExtensionA(const CHAR8 *fileName, const CHAR8 *extension);

//! ".wav" or ".mp3".
bool IsSoundFileA(const CHAR8 *fileName);
//! ".zip" or ".qrz".
bool IsArchiveFileW(const WCS16 *fileName);
bool IsArchiveFileA(const CHAR8 *fileName);
//! One of the model formats the engine loads.
bool IsCGDataFileW(const WCS16 *fileName);
bool IsCGDataFileA(const CHAR8 *fileName);
//! ".psd", ".jpg", ".png", ".tga", ".bmp", ".pcx" or ".gif".
bool IsImageFileW(const WCS16 *fileName);
bool IsImageFileA(const CHAR8 *fileName);

} // namespace qorv
