#pragma once
// Script files of the player program: the kind of a file by its extension, the detection of its
// text encoding, reading it into wide text and writing the editor's text back. No window here:
// the main window shows what these report.
#include <cstddef>
#include <functional>
#include <string>

namespace qorvpl {

//! How a script file is read and saved (the main window's file encoding).
constexpr int kFileEncodingUtf8 = 1;
constexpr int kFileEncodingAnsi = 3; //!< the system's ANSI code page: CP932

//! The editor's kinds of text: a script of the language, FIL text; 0 for another extension.
constexpr int kScriptKindScript = 1;
constexpr int kScriptKindFil = 3;

//! The part after the last "\" or "/".
std::wstring GetFileName(const std::wstring &path);
//! The part after the last "."; the whole text when there is none.
std::wstring GetExtension(const std::wstring &path);
//! The text with every CR left out: the editor's text as the converters and the saved copy
//! compare it.
std::wstring WithoutCarriageReturns(const std::wstring &text);
//! Turns every "\" into "/"; how many were turned.
int ToForwardSlashes(std::wstring &path);
//! The kind of a file by its extension, without regard to case: "qorv" and "qorv3" a script,
//! "txt" and "fis" FIL text, anything else 0.
int ScriptKindOfExtension(const std::wstring &extension);
//! The kind of the file at `path` named `name` (a URL for a download): by the extension of
//! the name, else a script when the file begins with the script header, else 0. The file is
//! read through the one open (a regular file only, never waited for): when it cannot be read,
//! 0 with the reason in `refusal` (when given; else it is emptied).
int ScriptKindOfFile(const std::wstring &path, const std::wstring &name,
                     std::wstring *refusal = nullptr);
//! Whether the extension names a content archive ("bom", any case).
bool IsArchiveExtension(const std::wstring &extension);

//! The code page uchardet finds for one block of bytes (0 when it names none of those this
//! program knows). False when no detector can be made.
bool DetectCodePage(const char *block, std::size_t size, int &codePage);

//! Whether a script header at the start of a zero-terminated block names UTF-8 (the engine's
//! header reader).
using HeaderNamesUtf8 = std::function<bool(const char *block)>;

enum class FileEncodingResult { Ansi, Utf8, Unsupported, DetectFailed };

//! The encoding of a whole file's bytes: a byte-order mark decides at once (UTF-8, or UTF-16,
//! which is not supported); otherwise block by block of 2048 bytes until one decides. An empty
//! file, and one no block decides, is ANSI.
FileEncodingResult DetectFileEncoding(const std::string &bytes, const HeaderNamesUtf8 &namesUtf8);
//! The same; `unsupported` names the encoding when the result is Unsupported ("UTF-16LE",
//! "EUC-JP", ...), else it is empty.
FileEncodingResult DetectFileEncoding(const std::string &bytes, const HeaderNamesUtf8 &namesUtf8,
                                      std::string &unsupported);

enum class ReadStatus { Read, CannotOpen, Unsupported, DetectFailed };

//! Reads a script file through the one open (a regular file only, never waited for: a FIFO or
//! a device is CannotOpen at once): the encoding detected, a UTF-8 byte-order mark skipped, CR LF and a CR
//! alone turned into LF. Read as UTF-8, bytes that are not UTF-8 give a WARNING line in the
//! engine's log at each line that holds them. On Read, `text` and `fileEncoding` are set; on
//! CannotOpen `error` is the system's text, on Unsupported the name of the file's encoding.
ReadStatus ReadScriptText(const std::wstring &path, const HeaderNamesUtf8 &namesUtf8,
                          std::wstring &text, int &fileEncoding, std::wstring &error);
//! ReadScriptText into UTF-8, decoded straight from the file's bytes (ill-formed UTF-8 replaced
//! as the wide reading replaces it): what the editor takes without a wide copy.
ReadStatus ReadScriptUtf8(const std::wstring &path, const HeaderNamesUtf8 &namesUtf8,
                          std::string &text, int &fileEncoding, std::wstring &error);

enum class WriteStatus { Written, Declined, Failed };

//! Writes `text` (its CRs dropped, every LF written as CR LF, no byte-order mark) to `path` in
//! `fileEncoding`. When CP932 lacks a character of the text, `askUtf8` decides: true writes
//! UTF-8 and sets `fileEncoding` to UTF-8, false writes nothing (Declined). The file is
//! replaced only once the new one is complete: written beside it, flushed to disk and renamed
//! over it, keeping the old file's mode. On Failed, `error` is the system's text and the old
//! file is untouched.
WriteStatus WriteScriptText(const std::wstring &path, const std::wstring &text, int &fileEncoding,
                            const std::function<bool()> &askUtf8, std::wstring &error);

//! Whether the text begins with the script header (a byte-order mark may come first): a
//! version line "//! QORV Version ...", or an encoding line "//! encoding = ..." with the
//! version line after it. Such a text is a script whatever its file's extension.
bool BeginsWithScriptHeader(const std::wstring &text);
//! The text with a header that names `fileEncoding`: the version line's encoding clause (or
//! the encoding line) replaced, or an encoding line put first when there is no header.
std::wstring WithEncodingInHeader(const std::wstring &text, int fileEncoding);
//! WriteScriptText for the export of a played script: Shift-JIS whatever the played file was,
//! UTF-8 only when CP932 lacks a character and `askUtf8` agrees; the header names the encoding
//! the file is written in, so that the engine reads the file as it was written. `fileEncoding`
//! is set to the encoding written.
WriteStatus WriteExportedScript(const std::wstring &path, const std::wstring &text,
                                int &fileEncoding, const std::function<bool()> &askUtf8,
                                std::wstring &error);

//! The UTF-8 form of a wide path for the system.
std::string SystemPathOf(const std::wstring &path);

} // namespace qorvpl
