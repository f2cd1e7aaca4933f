/*
 * Formats the message once, on construction, and starts the trail with one location; Clear empties
 * both, so handlers then find no text.
 */
#include "frontend/core/Exception.h"

#include "frontend/core/TextFormat.h"

namespace qorvpl {

Exception::Exception(const wchar_t *sourceFile, int line, const std::wstring &format,
                     std::initializer_list<std::wstring> args)
    : m_trail{Location{sourceFile, line}}, m_message(FormatText(format, args)) {}

Exception::~Exception() = default;

void Exception::Clear() {
    m_trail.clear();
    m_message.clear();
}

} // namespace qorvpl
