#pragma once
// ScriptOpening: how the player window turns its TargetScript into the text it plays. The
// target is downloaded into a temporary file, its kind decided by the URL's extension, its
// encoding worked out and its text read; a FIL script is converted through the plug-ins or
// network converters. Everything but the window's own parts (the guard, the wait cursor,
// stopping the engine and the buttons) lives here, so it runs without a display.
#include <functional>
#include <string>

#include "vynplayerax/PlaySession.h"

namespace vynplayerax {

class FilEngine;

//! What the encoding scan of a script file decided.
enum E_SCRIPT_ENCODING : int {
    SCRIPT_ENCODING_ANSI = 0,        //!< Shift-JIS (code page 932), also when nothing was decided
    SCRIPT_ENCODING_UTF8 = 1,        //!< UTF-8, with or without its byte-order mark
    SCRIPT_ENCODING_REFUSED = 2,     //!< UTF-16, EUC-JP or ISO-2022-JP: not read
    SCRIPT_ENCODING_NO_DETECTOR = 3, //!< the detector could not be made: nothing decided
};

class ScriptOpening {
public:
    //! Bytes looked at together by the encoding scan.
    static constexpr std::size_t kChunk = 2048;

    ScriptOpening(PlaySession &session, FilEngine &filEngine);

    //! Opens `url`: a URL the control does not fetch shows STR_ERR_URL; else `stopPlayback`
    //! runs, the target is downloaded, and a target whose extension names no script shows
    //! STR_ERR_FILE_OPEN; a failed download shows STR_ERR_URL_OPEN with the reason on a line
    //! of its own and loads nothing; else the target is read and its play text prepared. The
    //! downloaded file is gone afterwards, whatever happened. True when the buttons are to
    //! follow the loaded flag (false: they keep their state). Throws what the conversion or a
    //! plug-in throws.
    bool OpenTargetScript(const std::wstring &url, const std::function<void()> &stopPlayback);
    //! OpenTargetScript up to the download: false (STR_ERR_URL shown) for a URL the control
    //! does not fetch; else `stopPlayback` has run and the download may begin.
    bool BeginTarget(const std::wstring &url, const std::function<void()> &stopPlayback);
    //! OpenTargetScript from the download on: `path` is the downloaded file (empty when there
    //! is none, `failure` then says why), gone afterwards. Returns as OpenTargetScript does.
    bool FinishTarget(const std::wstring &url, const std::wstring &path,
                      const std::wstring &failure);
    //! Reads a downloaded file into the script text (loaded 1), or refuses it (loaded 0). Read
    //! as UTF-8, bytes that are not UTF-8 give one WARNING line naming the first such line.
    void ReadScriptFile(const std::wstring &path);
    //! Makes the play text from the script text; 1 when one was made (a FIL conversion that
    //! failed keeps what it converted and gives 0).
    int PrepareScript();

    //! The kind an URL's extension gives (the part after its last ".", exactly): 1 for "qorv"
    //! and "qorv3", 3 for "txt" and "fis", 0 for anything else.
    static int KindOf(const std::wstring &url);
    //! The URL up to and including its last "/"; empty without one.
    static std::wstring BaseOf(const std::wstring &url);
    //! A UTF-8 byte-order mark at the start decides UTF-8 at once. Otherwise scans `bytes` in
    //! chunks: a chunk with a byte-order mark sets UTF-16 or UTF-8 and the scan goes on; else the
    //! detector's Shift-JIS or UTF-8 ends it, EUC-JP or ISO-2022-JP refuse, and anything else goes
    //! on. Undecided at the end is ANSI; UTF-16 is refused.
    static E_SCRIPT_ENCODING DetectEncoding(const std::string &bytes);
    //! The text of a file's bytes in `encoding` (ANSI or UTF-8): a UTF-8 byte-order mark at
    //! the start skipped, undecodable bytes substituted, CR LF made LF.
    static std::wstring DecodeScript(const std::string &bytes, E_SCRIPT_ENCODING encoding);

private:
    PlaySession &m_session;
    FilEngine &m_filEngine;
};

} // namespace vynplayerax
