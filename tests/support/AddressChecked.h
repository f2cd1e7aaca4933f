#pragma once
// QORV_ADDRESS_CHECKED is 1 in a build under the address checker, whose allocator holds freed
// memory back and which slows every allocation: figures of memory and time measured there differ
// from a plain build's. 0 otherwise.
#if defined(__SANITIZE_ADDRESS__)
#define QORV_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QORV_ADDRESS_CHECKED 1
#endif
#endif
#ifndef QORV_ADDRESS_CHECKED
#define QORV_ADDRESS_CHECKED 0
#endif
