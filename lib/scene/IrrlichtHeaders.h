#pragma once
// Irrlicht's headers, as every engine file includes them. GCC 12 follows Irrlicht's inline code
// into ours and reports two of its flow warnings inside these headers: -Wuse-after-free at the
// allocator's delete (irrAllocator.h), which it cannot tell from a second free once the array's
// reallocation is inlined, and -Wstringop-overflow at the terminator that a sub-string writes
// (irrString.h), for lengths the callers never pass. Both are about Irrlicht's own code, which
// is not ours to change; they are turned off by name for these headers only, so that our code
// keeps both warnings. Clang reports neither.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
#include <irrlicht.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
