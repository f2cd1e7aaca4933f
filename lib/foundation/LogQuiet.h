#pragma once
// A thread's log lines held back: work done ahead of the line it is for (LoadAhead) tells
// nothing itself, so that what it finds wrong is told once, at that line, by the line's reader.

namespace qorv {

class Log;

class LogQuiet {
public:
    //! While it lives, every line this thread writes is dropped; the ERROR and WARNING lines
    //! among them are counted. Scopes nest.
    LogQuiet();
    ~LogQuiet();
    LogQuiet(const LogQuiet &) = delete;
    LogQuiet &operator=(const LogQuiet &) = delete;

    //! The ERROR and WARNING lines dropped so far in this scope.
    unsigned Told() const { return m_told; }

private:
    friend class Log;
    unsigned m_told = 0;
    LogQuiet *m_previous;
};

} // namespace qorv
