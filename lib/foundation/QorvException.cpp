#include "foundation/QorvException.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qorv {

namespace {

CHAR8 *CopyText(const CHAR8 *text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t n = std::strlen(text);
    CHAR8 *copy = new CHAR8[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

} // namespace

QorvException::QorvException(const CHAR8 *file, int line, const CHAR8 *message) {
    Text copy(CopyText(message));
    AddLocation(file, line);
    m_message = copy.release();
}

// Formats into a buffer that starts at 128 bytes and doubles until the text fits, then keeps
// exactly length + 1 bytes. Uses vsnprintf directly (not the runtime wrappers) so that plug-ins
// can compile this file alone.
QorvException::Text QorvException::Formatted(const CHAR8 *format, ...) {
    if (format == nullptr) {
        return nullptr;
    }
    std::size_t size = 128;
    for (;;) {
        std::unique_ptr<CHAR8[]> buffer(new CHAR8[size]);
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer.get(), size, format, args);
        va_end(args);
        if (n < 0) {
            // An encoding error does not go away with a larger buffer: keep the format itself.
            return Text(CopyText(format));
        }
        const std::size_t length = static_cast<std::size_t>(n);
        if (length < size) {
            Text text(new CHAR8[length + 1]);
            std::memcpy(text.get(), buffer.get(), length + 1);
            return text;
        }
        while (size <= length) {
            size *= 2;
        }
    }
}

QorvException::QorvException(const QorvException &other) {
    Text copy(CopyText(other.m_message));
    try {
        for (const ExceptionLocation *node = other.m_head; node != nullptr; node = node->next) {
            AddLocation(node->file, node->line);
        }
    } catch (...) {
        Clear();
        throw;
    }
    m_message = copy.release();
}

QorvException::~QorvException() {
    QorvException::Clear();
}

void QorvException::Clear() {
    ExceptionLocation *node = m_head;
    while (node != nullptr) {
        ExceptionLocation *next = node->next;
        delete node;
        node = next;
    }
    m_head = nullptr;
    m_tail = nullptr;
    delete[] m_message;
    m_message = nullptr;
}

QorvException &QorvException::AddLocation(const CHAR8 *file, int line) {
    ExceptionLocation *node = new ExceptionLocation{nullptr, file, line};
    if (m_tail == nullptr) {
        m_head = node;
    } else {
        m_tail->next = node;
    }
    m_tail = node;
    return *this;
}

} // namespace qorv
