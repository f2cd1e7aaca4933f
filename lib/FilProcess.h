#pragma once
// The entry point of a FIL converter plug-in, looked up by name with dlsym.
// The staging text crosses the library boundary as a std::wstring object, so a plug-in and its
// host share one string type and run time. Counts are wide characters (code points).
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

//! Converts FIL text into script text. input: zero-terminated FIL text; rangeStart/rangeEnd:
//! line numbers of "playfromhere()" and "end()" (-1 for none); staging: the staging element of
//! the plug-in's description; output: the buffer, or null to learn the size; outputSize: its
//! capacity, terminator included. Returns the length + 1 without a buffer, the length copied
//! with one. May throw qorv::QorvException.
__attribute__((visibility("default"))) std::uint32_t
fil_process(const wchar_t *input, std::int32_t rangeStart, std::int32_t rangeEnd,
            const std::wstring *staging, wchar_t *output, std::size_t outputSize);

//! The type of fil_process, for the address that dlsym returns.
typedef std::uint32_t (*FilProcessFunction)(const wchar_t *input, std::int32_t rangeStart,
                                            std::int32_t rangeEnd, const std::wstring *staging,
                                            wchar_t *output, std::size_t outputSize);
}
