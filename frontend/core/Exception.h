#pragma once
// The player program's own exception: a message for the user and the trail of source locations
// it passed. Thrown by value, caught by reference; every copy owns its trail and message.
#include <initializer_list>
#include <string>
#include <vector>

namespace qorvpl {

class Exception {
public:
    //! One place the exception passed: the throwing module's constant name and the line.
    struct Location {
        const wchar_t *sourceFile;
        int line;
    };

    //! The message is `format` with its "%s" filled by `args` (TextFormat's rules, no cap); the
    //! trail starts at (sourceFile, line).
    Exception(const wchar_t *sourceFile, int line, const std::wstring &format,
              std::initializer_list<std::wstring> args = {});
    Exception(const Exception &other) = default;
    Exception &operator=(const Exception &other) = default;
    virtual ~Exception();

    //! Drops the trail and the message.
    virtual void Clear();

    //! The text the handlers show as it is (never as a format).
    const std::wstring &Message() const { return m_message; }
    const std::vector<Location> &Trail() const { return m_trail; }

private:
    std::vector<Location> m_trail;
    std::wstring m_message;
};

} // namespace qorvpl
