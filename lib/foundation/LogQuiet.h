#pragma once
// A thread's log lines held back: work done ahead of the line it is for (LoadAhead) tells
// nothing itself; what it would have told is told by that line when the line takes the work's
// result (Tell), as if the line had done the work.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

class Log;

class LogQuiet {
public:
    //! While it lives, every line this thread writes is held here instead. Scopes nest.
    LogQuiet();
    ~LogQuiet();
    LogQuiet(const LogQuiet &) = delete;
    LogQuiet &operator=(const LogQuiet &) = delete;

    //! A line held: its level and its text as written, before any script line is put to it.
    using Line = std::pair<int, std::string>;
    //! Lines held at most: a read that tells one per member of a big archive holds the first
    //! ones, and then counts the rest, as the log counts what its bound leaves out.
    static constexpr std::size_t kMostLines = 512;
    //! The lines held so far, taken; past kMostLines, a last line counts those left out.
    std::vector<Line> Take();
    //! Writes `lines` to the log on this thread, in order, each named by this thread's script
    //! line as the lines it writes are.
    static void Tell(const std::vector<Line> &lines);
    //! True while this thread's lines are held (a LogQuiet lives on it).
    static bool Holding();

private:
    friend class Log;
    std::vector<Line> m_lines;
    unsigned long m_leftOut = 0;
    LogQuiet *m_previous;
};

} // namespace qorv
