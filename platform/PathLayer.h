#pragma once
// Every file operation of the engine reaches the system through this layer: the engine's paths
// (wide, or narrow, with "\", "/" or yen separators, written for a system that ignores case)
// become UTF-8 paths with "/" and the spelling found on disk. A narrow path is the file's own
// name in UTF-8 when its bytes are well-formed UTF-8 with one beyond ASCII, else Shift-JIS
// (code page 932), as scripts and files written on the original platform spell names: a name
// Shift-JIS cannot spell (café, an emoji) never passes through it.
#include <string>
#include <vector>

namespace qorv {
namespace platform {

//! Simple lower-casing of one character, the same whatever locale the process has set.
wchar_t FoldCase(wchar_t c);

//! True for a Windows drive form ("C:" at the start): absolute for the predicates, never found.
bool IsDrivePath(const std::wstring &path);
//! True for "/" or "\" (or the yen sign) at the start, or a drive form.
bool IsAbsolutePath(const std::wstring &path);

//! "\" and the yen sign (U+00A5) become "/".
std::wstring ToSlashSeparators(const std::wstring &path);

//! The spelling on disk of a UTF-8 path with "/" separators. The path as written when it exists;
//! else component by component from the root or the current folder: the exact entry, else a
//! match without regard to case (the first in byte order among several). Components that do
//! not exist stay as written, so new files land in existing folders spelled another way.
std::string ResolveCase(const std::string &utf8Path);
//! The same, naming in `listed` the folders whose entries it had to read (a part not there as
//! written), in path order. The spelling found changes only when one of them changes, or when a
//! folder reached by its written name is replaced.
std::string ResolveCase(const std::string &utf8Path, std::vector<std::string> &listed);

//! Begins with "http://", "https://" or "ftp://", the scheme in any case: a network address,
//! which names no file on this machine.
bool IsAddress(const std::wstring &path);

//! The UTF-8 path to hand to the system for a wide engine path. Empty for a drive form; an
//! address (IsAddress) as it is written, never looked up on disk.
std::string SystemPath(const std::wstring &path);
//! The same, naming the folders it had to read as ResolveCase does.
std::string SystemPath(const std::wstring &path, std::vector<std::string> &listed);
//! True when a narrow path is read as UTF-8: well-formed, with a byte beyond ASCII.
bool IsUtf8Path(const std::string &path);
//! The wide form of a narrow engine path (UTF-8 or Shift-JIS, as IsUtf8Path tells).
std::wstring NarrowPathToWide(const std::string &path);
//! The same for a narrow engine path (UTF-8 or Shift-JIS, as IsUtf8Path tells).
std::string SystemPathNarrow(const std::string &path);
//! The same for a narrow path in UTF-8.
std::string SystemPathUtf8(const std::string &path);

//! The system path of an engine path that, when relative, is taken in `folder` (a UTF-8 system
//! path) rather than the current folder. Empty for a drive form, and for a relative path when
//! `folder` is empty.
std::string SystemPathIn(const std::string &folder, const std::wstring &path);

//! "." and ".." resolved in the text of a "/" separated path; no link is followed. A ".."
//! above the root stays at the root; a relative path keeps leading "..".
std::wstring NormalizeLexically(const std::wstring &path);

//! The current folder as wide text, without a trailing "/"; empty when it cannot be read.
std::wstring CurrentFolderW();

//! Lexical full path with "/" separators: joined to the current folder when relative.
std::wstring FullPathW(const std::wstring &path);

} // namespace platform
} // namespace qorv
