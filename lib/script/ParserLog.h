#pragma once
// The parser's messages: class 14 of the message table, written through the engine log.
#include "foundation/Log.h"

namespace qorv {

//! Writes message (14, index) with its arguments at the level the table gives it.
template <class... Args> void LogParserMessage(unsigned int index, Args... args) {
    const int level = Log::GetLevel(E_VYN_CLASS_PARSER, index);
    const CHAR8 *format = Log::GetMessageString(E_VYN_CLASS_PARSER, index);
    if constexpr (sizeof...(Args) == 0)
        Log(__FILE__, __LINE__)(level, "%s", format);
    else
        Log(__FILE__, __LINE__)(level, format, args...);
}

//! Writes message (14, 1) with the version printed "%.1f" whatever locale the host set.
void LogParserVersion(FLOAT32 version);

} // namespace qorv
