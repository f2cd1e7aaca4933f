#pragma once
// A thread's log lines held back: work done ahead of the line it is for (LoadAhead) tells
// nothing itself; what it would have told is told by that line when the line takes the work's
// result (Tell), as if the line had done the work.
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
    //! The lines held so far, taken.
    std::vector<Line> Take() { return std::move(m_lines); }
    //! Writes `lines` to the log on this thread, in order, each named by this thread's script
    //! line as the lines it writes are.
    static void Tell(const std::vector<Line> &lines);

private:
    friend class Log;
    std::vector<Line> m_lines;
    LogQuiet *m_previous;
};

} // namespace qorv
