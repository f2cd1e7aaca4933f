#pragma once
// A malloc that fails on purpose, for a test program of its own (FailingMalloc.cpp replaces the
// C library's malloc for the whole program, the picture library's allocations included). Not
// built with the sanitizers, whose own malloc it would stand in front of.
#include <cstddef>

namespace platformtest {

class FailingMalloc {
public:
    //! From now on the `nth` malloc of this thread (1: the next one) returns null, once; the
    //! others succeed. 0 fails none and only counts.
    static void Arm(long nth);
    //! Ends the arming; how many mallocs this thread made since Arm.
    static long Disarm();
    //! Whether the armed failure was given.
    static bool Failed();
};

} // namespace platformtest
