#pragma once
// The engine exception: a message and a trail of source locations.
// Declared once with default visibility and an out-of-line key function, so every module
// (qorvcoreC, plug-ins, hosts) shares one typeinfo and a host catches it by type from any
// module. The plug-in compiles QorvException.cpp itself; it needs nothing else of qorvcoreC.
#include <cxxabi.h>
#include <exception>
#include <memory>

#include "foundation/QorvTypes.h"

namespace qorv {

//! One node of an exception's trail. The file text is not owned: it is a source-file name
//! that lives for the whole run.
struct ExceptionLocation {
    ExceptionLocation *next; //!< following node; null for the last
    const CHAR8 *file;       //!< source file
    int line;                //!< source line
};

class __attribute__((visibility("default"))) QorvException {
public:
    //! Trail of one node (file, line); a heap copy of `message` (null stays null).
    QorvException(const CHAR8 *file, int line, const CHAR8 *message);
    //! As above with the message formatted printf-style from `format` and at least one
    //! argument, stored whole whatever its length.
    template <typename Arg, typename... Args>
    QorvException(const CHAR8 *file, int line, const CHAR8 *format, Arg arg, Args... args)
        : QorvException(file, line, Formatted(format, arg, args...).get()) {}
    //! Deep copy of the trail (same file pointers and lines) and the message.
    QorvException(const QorvException &other);
    // The engine never assigns one exception to another.
    QorvException &operator=(const QorvException &) = delete;
    virtual ~QorvException();

    //! Frees the trail and the message; leaves an empty, reusable object.
    virtual void Clear();

    //! Appends (file, line) to the trail and returns this exception, so a handler can append
    //! and copy in one expression.
    QorvException &AddLocation(const CHAR8 *file, int line);

    //! The message; null when made from a null message or after Clear.
    const CHAR8 *GetMessage() const { return m_message; }
    //! First node of the trail (innermost location); null when the trail is empty.
    const ExceptionLocation *GetTrail() const { return m_head; }

private:
    struct TextDeleter {
        void operator()(CHAR8 *text) const { delete[] text; }
    };
    typedef std::unique_ptr<CHAR8, TextDeleter> Text;
    //! The formatted text in exactly its length + 1 bytes; null for a null format.
    static Text Formatted(const CHAR8 *format, ...);

    ExceptionLocation *m_head = nullptr;
    ExceptionLocation *m_tail = nullptr;
    CHAR8 *m_message = nullptr;
};

} // namespace qorv

//! Opens the body of a method that follows the three-handler convention.
#define QORV_TRY try {

//! Closes a QORV_TRY body. An engine exception gets this place appended and is thrown on (as a
//! copy); a standard exception becomes an engine exception with its text; anything else becomes
//! one naming `signature` (a string literal, e.g. "ConfigData::GetInstance()"). Thread
//! cancellation (abi::__forced_unwind, which carries no C++ object) passes through untouched.
#define QORV_CATCH(signature)                                                                      \
    }                                                                                              \
    catch (::qorv::QorvException & qorvCaught_) {                                                  \
        throw ::qorv::QorvException(qorvCaught_.AddLocation(__FILE__, __LINE__));                  \
    }                                                                                              \
    catch (::std::exception & qorvCaught_) {                                                       \
        throw ::qorv::QorvException(__FILE__, __LINE__, qorvCaught_.what());                       \
    }                                                                                              \
    catch (...) {                                                                                  \
        if (::abi::__cxa_current_exception_type() == nullptr) {                                    \
            throw;                                                                                 \
        }                                                                                          \
        throw ::qorv::QorvException(__FILE__, __LINE__,                                            \
                                    "The exception was generated in '" signature "'.");            \
    }
