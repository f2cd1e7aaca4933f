#pragma once
// The engine's leveled log writer: lines go to "VynPlayer.log" in the configured folder. The
// file is opened once (at Clear, or at the first line after the folder changed) as a file of
// the user's own, and one play writes at most the size bound into it.
//
// Usage: qorv::Log(__FILE__, __LINE__)(qorv::Log::GetLevel(id, index),
//                                      qorv::Log::GetMessageString(id, index), args...);
// Texts with %#x take an unsigned int: cast pointers and codes to unsigned int.
#include <atomic>
#include <cstddef>
#include <mutex>

#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"

namespace qorv {

//! Language of the message texts.
enum E_LANGUAGE_SETTING : int {
    E_LANGUAGE_JAPANESE = 0,
    E_LANGUAGE_ENGLISH = 1,
};

//! Class id: selects one block of the message table (0 has none).
enum E_VYN_CLASS_ID : int {
    E_VYN_CLASS_NONE = 0,
    E_VYN_CLASS_ACM = 1,
    E_VYN_CLASS_CHARACTER = 2,
    E_VYN_CLASS_COVERSCREEN = 3,
    E_VYN_CLASS_CRITICALSECTION = 4,
    E_VYN_CLASS_QORVDIRECTSOUND = 5,
    E_VYN_CLASS_EXCLUSIVEACCESS = 6,
    E_VYN_CLASS_FILESEARCH = 7,
    E_VYN_CLASS_FONT = 8,
    E_VYN_CLASS_HTTPFILE = 9,
    E_VYN_CLASS_LIGHT = 10,
    E_VYN_CLASS_MODEL = 11,
    E_VYN_CLASS_MOTIONCAPTURE = 12,
    E_VYN_CLASS_MOVIE = 13,
    E_VYN_CLASS_PARSER = 14,
    E_VYN_CLASS_PARTS = 15,
    E_VYN_CLASS_PROP = 16,
    E_VYN_CLASS_SET = 17,
    E_VYN_CLASS_QORVPLAYER = 18,
    E_VYN_CLASS_QORVOBJECT = 19,
    E_VYN_CLASS_VOICE = 20,
    E_VYN_CLASS_WATERMARK = 21,
    E_VYN_CLASS_XMLPARSER = 22,
};

class QORV_API Log {
public:
    //! Keeps the call site (not written into the log); writes nothing.
    Log(const CHAR8 *file, int line);
    Log(const Log &other);
    Log &operator=(const Log &other);
    virtual ~Log();

    //! Writes one line when 1 <= level <= threshold: "[date time] [LEVEL  ] [pid] [tid] " and
    //! the formatted text, ended by a line feed. A file that cannot be opened or written drops
    //! the line (told once on standard error). The same line again right after itself at the
    //! same script line is counted, not written; past the size bound only ERROR lines are
    //! written, then none.
    //! The whole log is Shift-JIS that decodes strictly: a text argument that is UTF-8 beyond
    //! ASCII is converted (a character Shift-JIS lacks becomes "?"), and any byte that still
    //! does not decode becomes "?".
    void operator()(int level, const CHAR8 *format, ...) const
        __attribute__((format(printf, 3, 4)));

    //! Threshold: lines of a level up to it are written; 0 writes nothing. Not range checked.
    static void SetLevel(int level);
    //! Language of the message texts; values other than 0 and 1 select Japanese.
    static void SetMode(E_LANGUAGE_SETTING mode);
    //! True when the message texts are English.
    static bool IsEnglish();
    //! Log folder (Shift-JIS, "\" or "/" separated); a "/" is appended unless it is empty or
    //! already ends in a separator. The full path is rebuilt at the next line or Clear.
    static void SetDir(CSTRING dir);
    //! The same for a folder that must be the user's own: made with mode 0700 when missing, and
    //! the log is not written when it is a link, another user's or open to others.
    static void SetPrivateDir(CSTRING dir);
    //! With a threshold other than 0, rebuilds the full path, opens the log file (refusing a
    //! link, anything but a regular file, a file of another user) and empties it: a new play
    //! with a new size bound. With 0 does nothing (an existing file keeps its content).
    static void Clear();
    //! The most bytes one play writes (at least 1 MiB; 16 MiB unless set).
    static void SetSizeLimit(std::size_t bytes);
    //! The play has ended: writes how often the last line was repeated and how many lines the
    //! bound left out so far, while the log stays open.
    static void WritePlayCounts();
    //! Ends the play's log: writes how often the last line was repeated and how many lines
    //! the bound left out, and closes the file. The next line opens it again, keeping what it
    //! holds.
    static void Close();
    //! Why the log cannot be written ("PATH: reason"), or empty while it can (or was not yet
    //! asked to).
    static CSTRING GetProblem();
    //! The full path of the log file as last built ("VynPlayer.log" before any).
    static CSTRING GetFilePathA();
    //! The full path as wide text (the narrow path read as the path layer reads it).
    static WSTRING GetFilePathW();
    //! Level of message (id, index); 0 when there is no such row.
    static int GetLevel(E_VYN_CLASS_ID id, unsigned int index);
    //! Text of message (id, index) in the current language (Japanese as Shift-JIS bytes); an
    //! empty text when there is no such row. Valid for the life of the process.
    static const CHAR8 *GetMessageString(E_VYN_CLASS_ID id, unsigned int index);

    //! While it lives, each ERROR and WARNING line this thread writes (about a file the
    //! script line asks for, a sound it plays, a plate it makes) begins with that script line,
    //! unless its text names the line already. Scopes nest; 0 names no line. A line converted
    //! from a FIL text (`filLine` > 0) is named by the FIL line first, the script's line after.
    class QORV_API ScriptLineScope {
    public:
        explicit ScriptLineScope(int line, int filLine = 0);
        ~ScriptLineScope();
        ScriptLineScope(const ScriptLineScope &) = delete;
        ScriptLineScope &operator=(const ScriptLineScope &) = delete;

        //! The line of the innermost scope of this thread; 0 outside any.
        static int Line();
        //! The FIL line of the innermost scope of this thread; 0 outside any or for none.
        static int FilLine();

    private:
        int m_previous;
        int m_previousFil;
    };

    //! While it lives (and `on`), the script lines this thread names are an interrupt script's:
    //! a host's interrupt is told apart from the main script it stops. Scopes nest.
    class QORV_API InterruptScope {
    public:
        explicit InterruptScope(bool on);
        ~InterruptScope();
        InterruptScope(const InterruptScope &) = delete;
        InterruptScope &operator=(const InterruptScope &) = delete;

        //! Whether the innermost scope of this thread is on; false outside any.
        static bool Active();

    private:
        bool m_previous;
    };

    //! Names written for levels 0 to 5, seven characters each.
    static const CHAR8 *const LevelName[6];
    //! File name of the log without extension.
    static const CHAR8 *const LogFileName;
    //! Extension of the log file.
    static const CHAR8 *const LogFileNameExt;

private:
    //! Rebuilds m_strFullPathA from the folder; call with s_mutex held.
    static void BuildFullPath();
    //! Opens the file unless it is open or was refused; call with s_mutex held. False when it
    //! cannot be written.
    static bool Open(bool empty);
    //! Writes a line of `level` within the bound; call with s_mutex held.
    static void WriteBounded(int level, const CSTRING &line);
    //! Writes how often the last line was repeated and, with `leftOut`, how many lines the
    //! bound left out; call with s_mutex held.
    static void WriteCounts(bool leftOut);
    //! Closes the file after its counts; call with s_mutex held.
    static void CloseLocked();

    [[maybe_unused]] const CHAR8 *m_file;
    [[maybe_unused]] int m_line;

    static std::atomic<int> m_level;
    static std::atomic<E_LANGUAGE_SETTING> m_OutputMode;
    // Guarded by s_mutex: one line's path rebuild and append never interleave with another's.
    static CSTRING m_strDir;
    static CSTRING m_strFullPathA;
    static WSTRING m_strFullPathW;
    static std::mutex s_mutex;
};

} // namespace qorv
