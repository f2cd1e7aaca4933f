/*
 * Fills a format in one left-to-right pass; inserted arguments are not scanned again, so a `%s`
 * inside an argument stays as text.
 */
#include "frontend/core/TextFormat.h"

namespace qorvpl {

std::wstring FormatText(const std::wstring &format, std::initializer_list<std::wstring> args,
                        std::size_t maxLength) {
    std::wstring text;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size() && text.size() < maxLength; ++i) {
        const wchar_t c = format[i];
        if (c == L'%' && i + 1 < format.size() && format[i + 1] == L's') {
            if (next != args.end())
                text += *next++;
            ++i;
        } else if (c == L'%' && i + 1 < format.size() && format[i + 1] == L'%') {
            text += L'%';
            ++i;
        } else {
            text += c;
        }
    }
    // The loop tests the length only between steps, so one long argument can overshoot the limit.
    if (text.size() > maxLength)
        text.resize(maxLength);
    return text;
}

} // namespace qorvpl
